#pragma once

#include "store/obj_store.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace pictrail {

class IconMgr;
class ProjectMgr;

// What an information page refers to besides the object itself.
struct InfoPageSources_S {
    ObjStore *store = nullptr;
    // The program's shipped data: the style sheet "POI_Info.css" and the pictures in "Res".
    QString dataFolder;
    // The pool the category icons come from; none: every category shows its default picture.
    const IconMgr *icons = nullptr;
    // The full path of an attachment of the project by its file name; empty when it has none such.
    std::function<QString(const QString &)> attachmentPath;
};

// The sources of the open project, with the system icon pool and the program's data folder.
InfoPageSources_S InfoPageSourcesOf(ProjectMgr &projects);

// Writes the read-only HTML page about one object of the map. Every text taken from the project
// (names, descriptions, field values, paths) is written as text, never as markup.
class CObjInfoStylize {
public:
    virtual ~CObjInfoStylize() = default;

    // The stylizer for a place mark (type 9) or a track (type 11); none for other kinds.
    static std::unique_ptr<CObjInfoStylize> forObject(ObjHeader *object, InfoPageSources_S sources);

    QString pageText();

protected:
    // `defaultCategoryPicture`: the "Res" picture of a category without an icon.
    CObjInfoStylize(InfoPageSources_S sources, const char *defaultCategoryPicture);

    virtual void writeHead(QString &page);
    virtual void writeBody(QString &page) = 0;
    virtual void writeEnd(QString &page);
    virtual QString title() const = 0;
    virtual QString styleLink() const;
    virtual void writeRows(QString &page) = 0;
    virtual void writeCategoryRow(QString &page, const TypeD *category);

    // The field rows of the category's ancestors from the top down, then of the category.
    void writeFieldRows(QString &page, const ObjHeader &object, const TypeD *category);
    // "file://" address of a picture in the shipped "Res" folder.
    QString resourceUrl(const QString &fileName) const;
    // The category's icon, or the shipped picture for a category without one.
    QString categoryIconUrl(const TypeD *category, const char *defaultPicture) const;

    InfoPageSources_S m_sources;
    const char *m_defaultCategoryPicture;
    QString m_notes;

private:
    void writeFieldRow(QString &page, const ValD &field, const Val &value);
};

class CPoiInfoStylize final : public CObjInfoStylize {
public:
    CPoiInfoStylize(POI &placeMark, InfoPageSources_S sources);

private:
    void writeBody(QString &page) override;
    QString title() const override;
    void writeRows(QString &page) override;

    POI &m_placeMark;
    int m_latLongUnit;
};

class CRouteInfoStylize final : public CObjInfoStylize {
public:
    CRouteInfoStylize(Line &line, InfoPageSources_S sources);

private:
    void writeBody(QString &page) override;
    QString title() const override;
    void writeRows(QString &page) override;
    void writeViaPointRow(QString &page);

    Line &m_line;
    int m_unitSystem;
};

// Writes the page into the next of the files "ObjInfoTempFile0.htm" to "ObjInfoTempFile4.htm" in
// `folder`, taken in turn through the program's run, as UTF-16 text with a byte order mark. The
// file's path; empty when it could not be written.
QString WriteObjInfoTempFile(const QString &folder, const QString &pageText);

// The popup's size for a page: small pages get a small window.
QSize InfoPopupSize(const QString &pageText);

// The English texts of the information pages; the program calls this once at start.
void RegisterInfoPageTexts();

} // namespace pictrail
