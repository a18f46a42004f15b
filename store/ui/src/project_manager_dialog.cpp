/*
 * Runs the Project Manager window over a document's workspace projects. RunProjectManagerDialog
 * builds a CPrjMgrDlg, runs the import step first in Import mode, then calls reload to fill and
 * select the list before exec. Each button handler reads the selected list entry, asks for a name
 * with askName or for a confirmation with a message box, and calls one of six wrappers such as
 * openPrj or newPrj. Each wrapper goes through the installed command object when that object works
 * on this document's flows, and otherwise calls the flows directly. Opening a project, or creating
 * one that succeeds, closes the dialog; rename, delete and import refill the list instead.
 */
#include "store_ui/project_manager_dialog.h"

#include "store_texts_p.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"
#include "document/document.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace pictrail {

namespace {

// Default extension passed with kArchiveFilter to the file choosers used by import and export.
constexpr const char *kArchiveExtension = "zvm";

// Shown while a project operation copies or archives files.
class WaitCursor {
public:
    // The constructor pushes the wait cursor and the destructor pops it, so the cursor is restored
    // on every way out of the scope; copying is deleted so each object pushes and pops exactly
    // once, keeping the override stack balanced.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Takes the list by value and returns it sorted without regard to case: "alpha", "Beta", "gamma"
// instead of the plain QString order "Beta", "alpha", "gamma", where uppercase sorts first.
QStringList sortedCaseless(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// Template names are the subfolder names of the template folder, without "." and "..". The list is
// empty when no template folder is set, which later disables the template choice in askName.
QStringList templateNames(const ProjectMgr &projects)
{
    if (projects.templateFolder().isEmpty())
        return {};
    return sortedCaseless(QDir(projects.templateFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot));
}

// captionId and labelId are text ids turned into strings by UiText; initial is the name shown
// preselected in the field.
struct NameRequest_S {
    int captionId;
    int labelId;
    QString initial;
    // Names offered in the field's drop-down list (existing templates, to replace one).
    QStringList offered;
    // With a choice of template below the name (a new project); the first choice is none.
    std::optional<QStringList> templates;
};

// name is trimmed; templateName stays empty unless a real template was picked.
struct NameAnswer_S {
    QString name;
    QString templateName;
};

// Asks for a name in a small window. `accept` may refuse a name after telling the user why;
// the window then stays open for another try.
std::optional<NameAnswer_S> askName(QWidget *parent, const NameRequest_S &request,
                                    const std::function<bool(const QString &)> &accept)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(UiText(request.captionId));
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    QLineEdit *nameEdit = nullptr;
    // A plain line edit when no names are offered, else an editable combo box whose NoInsert
    // policy keeps typed names out of its list. In both cases nameEdit points at the edit field,
    // so the rest of the function treats them alike.
    if (request.offered.isEmpty()) {
        nameEdit = new QLineEdit(request.initial);
        form->addRow(UiText(request.labelId), nameEdit);
    } else {
        auto *names = new QComboBox;
        names->setEditable(true);
        names->setInsertPolicy(QComboBox::NoInsert);
        names->addItems(request.offered);
        names->setEditText(request.initial);
        nameEdit = names->lineEdit();
        form->addRow(UiText(request.labelId), names);
    }
    // Wide enough for about 36 average characters.
    nameEdit->setMinimumWidth(nameEdit->fontMetrics().averageCharWidth() * 36);
    nameEdit->selectAll();

    QComboBox *templateBox = nullptr;
    // Row 0 is the "no template" entry added first, so with an empty template list the box holds
    // only that entry and is disabled.
    if (request.templates) {
        templateBox = new QComboBox;
        templateBox->addItem(UiText(kTextNewPrjNoTemplate));
        templateBox->addItems(*request.templates);
        templateBox->setEnabled(!request.templates->isEmpty());
        form->addRow(UiText(kTextNewPrjTemplate), templateBox);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(UiText(kTextStoreOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kTextStoreCancel));
    // Whitespace-only input such as "   " trims to empty, so OK stays disabled until a visible
    // character is typed.
    auto trimmedName = [nameEdit] { return nameEdit->text().trimmed(); };
    ok->setEnabled(!trimmedName().isEmpty());
    QObject::connect(nameEdit, &QLineEdit::textChanged, ok,
                     [ok, trimmedName] { ok->setEnabled(!trimmedName().isEmpty()); });
    // OK does not close the window by itself: accept decides, and when it refuses, the window
    // stays open with the typed text for another try. The reference capture is sound because exec
    // runs inside this function.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (accept(trimmedName()))
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
    // Only wider makes sense for a line of text.
    dialog.setMaximumHeight(dialog.sizeHint().height());
    KeepDialogPosition(&dialog, QStringLiteral("CRenameDlg-Saved-Position"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read after exec returns; the widgets still exist because the dialog is a local object.
    NameAnswer_S answer{trimmedName(), QString()};
    // Index 0 means "no template", so only a later index fills templateName.
    if (templateBox != nullptr && templateBox->currentIndex() > 0)
        answer.templateName = templateBox->currentText();
    return answer;
}

// The "Project Manager" dialog: the workspace's projects in a list and the operations on them.
class CPrjMgrDlg final : public QDialog {
public:
    CPrjMgrDlg(QWidget *parent, CwayMarkDoc &doc);

    // Refills the list and selects `name` (compared without regard to case), else the first entry.
    void reload(const QString &name);
    // The import task: archives chosen by the user, imported in turn. The last imported
    // project's name; empty when the user chose nothing.
    QString importArchives();

private:
    QString selectedName() const;
    void updateButtons();
    void openSelected();
    void newProject();
    void renameSelected();
    void deleteSelected();
    void importAndReload();
    void exportSelected();
    void saveAsTemplate();
    bool renameProject(const QString &name, const QString &newName);
    void showFailure(int result, const QString &subject);
    // A name a new or renamed project may take; otherwise the user is told why not.
    bool acceptProjectName(const QString &name);

    // Project operations run through the command object when the program installed one for
    // this document, so that the command log shows them.
    prjCmdObj_C *commands() const;
    bool openPrj(const QString &name);
    bool newPrj(const QString &name, const QString &templateName);
    bool deletePrj(const QString &name);
    QString importPrj(const QString &archivePath);
    bool exportPrj(const QString &archivePath, const QString &name);
    bool savePrjAsTemplate(const QString &name);

    // Held by reference: the dialog must not outlive the document.
    CwayMarkDoc &m_doc;
    QListWidget *m_list = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_saveAsTemplate = nullptr;
};

// autoDefault is off so that Enter does not press one of these buttons; Close is made the default
// button instead. The object names let each button be found by name.
QPushButton *commandButton(int textId, int tipId, const char *objectName)
{
    auto *button = new QPushButton(UiText(textId));
    button->setToolTip(UiText(tipId));
    button->setObjectName(QLatin1String(objectName));
    button->setAutoDefault(false);
    return button;
}

CPrjMgrDlg::CPrjMgrDlg(QWidget *parent, CwayMarkDoc &doc) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(UiText(kTextPrjMgrCaption));

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("projectList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(240, 200);
    auto *label = new QLabel(UiText(kTextPrjListLabel));
    label->setBuddy(m_list);

    m_open = commandButton(kTextPrjOpen, kTextPrjOpenTip, "openButton");
    QPushButton *create = commandButton(kTextPrjNew, kTextPrjNewTip, "newButton");
    m_rename = commandButton(kTextPrjRename, kTextPrjRenameTip, "renameButton");
    m_delete = commandButton(kTextPrjDelete, kTextPrjDeleteTip, "deleteButton");
    QPushButton *import = commandButton(kTextPrjImport, kTextPrjImportTip, "importButton");
    m_export = commandButton(kTextPrjExport, kTextPrjExportTip, "exportButton");
    m_saveAsTemplate = commandButton(kTextPrjSaveAsTemplate, kTextPrjSaveAsTemplateTip, "saveAsTemplateButton");

    auto *buttonColumn = new QVBoxLayout;
    // Two groups split by three layout spacings: operations on workspace projects, then import,
    // export and save as template.
    for (QPushButton *button : {m_open, create, m_rename, m_delete})
        buttonColumn->addWidget(button);
    buttonColumn->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) * 3);
    for (QPushButton *button : {import, m_export, m_saveAsTemplate})
        buttonColumn->addWidget(button);
    buttonColumn->addStretch();

    // The buttons start level with the list, below its label.
    auto *columns = new QGridLayout;
    columns->addWidget(label, 0, 0);
    columns->addWidget(m_list, 1, 0);
    columns->addLayout(buttonColumn, 1, 1);
    columns->setColumnStretch(0, 1);
    columns->setRowStretch(1, 1);

    auto *closeBox = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton *close = closeBox->button(QDialogButtonBox::Close);
    close->setText(UiText(kTextPrjClose));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setDefault(true);
    // The Close button has the reject role but is routed to accept, so closing with it ends exec
    // as Accepted.
    connect(closeBox, &QDialogButtonBox::rejected, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(closeBox);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { openSelected(); });
    connect(m_open, &QPushButton::clicked, this, [this] { openSelected(); });
    connect(create, &QPushButton::clicked, this, [this] { newProject(); });
    connect(m_rename, &QPushButton::clicked, this, [this] { renameSelected(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(import, &QPushButton::clicked, this, [this] { importAndReload(); });
    connect(m_export, &QPushButton::clicked, this, [this] { exportSelected(); });
    connect(m_saveAsTemplate, &QPushButton::clicked, this, [this] { saveAsTemplate(); });

    resize(sizeHint().expandedTo(QSize(460, 340)));
    // The list is still empty here, so the selection-dependent buttons start disabled until reload
    // runs.
    updateButtons();
    // The Options dialog keeps its placement under the same name: the two share it.
    KeepDialogPosition(this, QStringLiteral("COptionsDlg-Saved-Position"));
}

// The open project's entry is set in bold by an exact, case-sensitive compare, while the selection
// match ignores case. Example: names "alpha", "Beta" and name "beta" select row 1; name "gamma"
// finds no match and selects row 0; an empty list selects nothing.
void CPrjMgrDlg::reload(const QString &name)
{
    QStringList names;
    for (const ProjectMgr::ProjectEntry &entry : m_doc.projects().projectList())
        names << entry.name;
    names = sortedCaseless(names);
    const QString openName = m_doc.projects().projectName();

    // Blocks selection signals while the list is cleared and refilled, so updateButtons runs once
    // at the end instead of once per change.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    int match = -1;
    for (int row = 0; row < names.size(); ++row) {
        auto *item = new QListWidgetItem(names[row], m_list);
        if (names[row] == openName) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        if (match < 0 && !name.isEmpty() && names[row].compare(name, Qt::CaseInsensitive) == 0)
            match = row;
    }
    const int selected = match >= 0 ? match : (names.isEmpty() ? -1 : 0);
    if (selected >= 0) {
        m_list->setCurrentRow(selected);
        m_list->scrollToItem(m_list->item(selected));
    }
    updateButtons();
}

// The list is in single-selection mode, so at most one item comes back; empty means no selection.
QString CPrjMgrDlg::selectedName() const
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text();
}

// Open, Rename, Delete and Export need a selected entry; Save as template needs only an open
// project, whatever is selected.
void CPrjMgrDlg::updateButtons()
{
    const bool hasSelection = !selectedName().isEmpty();
    for (QPushButton *button : {m_open, m_rename, m_delete, m_export})
        button->setEnabled(hasSelection);
    m_saveAsTemplate->setEnabled(m_doc.projects().isOpen());
}

// PrjResultMessage can return an empty text for a result, in which case nothing is shown.
void CPrjMgrDlg::showFailure(int result, const QString &subject)
{
    const QString message = PrjResultMessage(result, subject);
    if (!message.isEmpty())
        m_doc.ui().showMessage(message, MessageKind::Error);
}

// Validity is checked before existence; on either failure the user is told why and false keeps
// askName open for another try.
bool CPrjMgrDlg::acceptProjectName(const QString &name)
{
    if (!ProjectMgr::isValidName(name)) {
        showFailure(kPrjNameInvalid, name);
        return false;
    }
    // Making a project under a taken name would replace that project without a word.
    if (m_doc.projects().projectExists(name)) {
        showFailure(kPrjNameExists, name);
        return false;
    }
    return true;
}

// The dialog closes even when opening fails; notifyProjectOpened runs only on success.
void CPrjMgrDlg::openSelected()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    if (openPrj(name))
        m_doc.notifyProjectOpened();
    accept();
}

void CPrjMgrDlg::newProject()
{
    const std::optional<NameAnswer_S> answer =
        askName(this, {kTextNewPrjCaption, kTextNewPrjName, QString(), {}, templateNames(m_doc.projects())},
                [this](const QString &name) { return acceptProjectName(name); });
    if (!answer)
        return;
    // On success the dialog closes; on failure the list is refilled with the typed name selected
    // if it now exists, else the first entry.
    if (newPrj(answer->name, answer->templateName)) {
        m_doc.notifyProjectOpened();
        accept();
        return;
    }
    reload(answer->name);
}

void CPrjMgrDlg::renameSelected()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    const std::optional<NameAnswer_S> answer =
        askName(this, {kTextRenamePrjCaption, kTextRenamePrjName, name, {}, std::nullopt},
                [this, &name](const QString &newName) { return newName == name || acceptProjectName(newName); });
    if (!answer || answer->name == name)
        return;
    // Selects the new name after a successful rename, else the old one.
    reload(renameProject(name, answer->name) ? answer->name : name);
}

// The project manager has no rename of its own: a project that is not open is a folder of the
// workspace and takes the new name; the open one is closed (after the question to save its
// changes), renamed, and opened again.
bool CPrjMgrDlg::renameProject(const QString &name, const QString &newName)
{
    ProjectMgr &projects = m_doc.projects();
    QDir workspace(projects.workspace());
    // A lambda rather than a stored value: it is evaluated again after mayClose, because saving
    // may have switched to another project.
    auto isOpen = [&] { return projects.isOpen() && projects.projectName() == name; };
    // Saving the changes first may itself have switched to another project (saved under its
    // archive's name).
    if (isOpen() && !m_doc.mayClose())
        return false;
    // Refused before anything changes when the project is used elsewhere.
    if (projects.isInUseElsewhere(name)) {
        showFailure(kPrjInUse, name);
        return false;
    }
    // A project that is not open is renamed as a folder inside the workspace directory.
    if (!isOpen()) {
        if (workspace.rename(name, newName))
            return true;
        showFailure(kPrjRenameFailed, name);
        return false;
    }
    // The question about saving was already asked by mayClose above, so the modified flag is
    // cleared before closing.
    m_doc.setModified(false);
    // When closing fails, the subject of the failure comes from the project manager and the
    // project stays as it was.
    if (const int closed = projects.closeProject(); closed != kPrjOk) {
        showFailure(closed, projects.failureSubject());
        return false;
    }
    const bool renamed = workspace.rename(name, newName);
    if (!renamed)
        showFailure(kPrjRenameFailed, name);
    else
        m_doc.setArchivePath(QString()); // its archive has the old name: the next save asks for one
    // Opens the project again under the new name, or the old one if the folder rename failed. If
    // that open fails the document is left empty: the flag is cleared for its title and the views
    // are refreshed.
    if (openPrj(renamed ? newName : name)) {
        m_doc.notifyProjectOpened();
    } else {
        m_doc.setModified(false); // the title of an empty document
        m_doc.refreshViews();
    }
    // Reports whether the folder was renamed, not whether it could be opened again.
    return renamed;
}

void CPrjMgrDlg::deleteSelected()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    if (m_doc.ui().showMessage(UiTextWith(kTextConfirmDelete, name), MessageKind::QuestionYesNo) != MessageAnswer::Yes)
        return;
    // The result is not checked; the list is refilled either way with the first entry selected.
    deletePrj(name);
    reload(QString());
}

QString CPrjMgrDlg::importArchives()
{
    const std::optional<QStringList> chosen =
        m_doc.ui().chooseOpenFiles(QString::fromLatin1(kArchiveFilter), QString::fromLatin1(kArchiveExtension), true);
    QString last;
    if (!chosen)
        return last;
    for (const QString &archive : *chosen) {
        // An archive named like a project of the workspace is asked about before it replaces it.
        const WaitCursor wait;
        if (const QString imported = importPrj(archive); !imported.isEmpty())
            last = imported;
    }
    return last;
}

void CPrjMgrDlg::importAndReload()
{
    const QString imported = importArchives();
    // When nothing was imported the current selection is kept.
    reload(imported.isEmpty() ? selectedName() : imported);
}

void CPrjMgrDlg::exportSelected()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    // The open project is exported as the Export Project command does it: its unsaved changes
    // included, and its workspace copy saved under the archive's name.
    if (m_doc.projects().isOpen() && m_doc.projects().projectName() == name) {
        m_doc.OnExportProject();
        reload(m_doc.projects().projectName());
        return;
    }
    const std::optional<QString> archive =
        m_doc.ui().chooseSaveFile(QString::fromLatin1(kArchiveFilter), QString::fromLatin1(kArchiveExtension), true);
    if (!archive)
        return;
    // The export result is not checked and the list is not refilled.
    const WaitCursor wait;
    exportPrj(*archive, name);
}

void CPrjMgrDlg::saveAsTemplate()
{
    ProjectMgr &projects = m_doc.projects();
    if (!projects.isOpen())
        return;
    const QStringList templates = templateNames(projects);
    // Existing template names are offered so one can be picked to replace it; unlike
    // acceptProjectName, only validity is checked, so a taken template name is accepted.
    const std::optional<NameAnswer_S> answer =
        askName(this, {kTextTemplateCaption, kTextTemplateName, projects.projectName(), templates, std::nullopt},
                [this](const QString &name) {
                    if (ProjectMgr::isValidName(name))
                        return true;
                    showFailure(kPrjNameInvalid, name);
                    return false;
                });
    if (answer)
        savePrjAsTemplate(answer->name);
}

// Uses the globally installed command object only when its flows are the very same object as this
// document's flows, compared by address; otherwise nullptr, and the wrappers below call the flows
// directly. It is looked up again on every call.
prjCmdObj_C *CPrjMgrDlg::commands() const
{
    prjCmdObj_C *installed = prjCmdObj_C::g_GetPrjCmdObj();
    return installed != nullptr && &installed->flows() == &m_doc.flows() ? installed : nullptr;
}

bool CPrjMgrDlg::openPrj(const QString &name)
{
    prjCmdObj_C *log = commands();
    return log != nullptr ? log->OpenPrj(name) : m_doc.flows().openByName(name);
}

bool CPrjMgrDlg::newPrj(const QString &name, const QString &templateName)
{
    prjCmdObj_C *log = commands();
    return log != nullptr ? log->NewPrj(name, templateName) : m_doc.flows().newProject(name, templateName);
}

bool CPrjMgrDlg::deletePrj(const QString &name)
{
    prjCmdObj_C *log = commands();
    return log != nullptr ? log->DeletePrj(name) : m_doc.flows().deleteProject(name);
}

QString CPrjMgrDlg::importPrj(const QString &archivePath)
{
    prjCmdObj_C *log = commands();
    return log != nullptr ? log->ImportPrj(archivePath) : m_doc.flows().importArchive(archivePath);
}

bool CPrjMgrDlg::exportPrj(const QString &archivePath, const QString &name)
{
    prjCmdObj_C *log = commands();
    return log != nullptr ? log->ExportPrj(archivePath, name) : m_doc.flows().exportArchive(archivePath, name);
}

bool CPrjMgrDlg::savePrjAsTemplate(const QString &name)
{
    prjCmdObj_C *log = commands();
    return log != nullptr ? log->SavePrjAsTemplate(name) : m_doc.flows().saveAsTemplate(name);
}

} // namespace

// The open project's name is selected by default; with none open it is empty and reload selects
// the first entry. In Import mode the selection becomes the last imported project, and when
// nothing was imported the function returns without ever showing the dialog.
void RunProjectManagerDialog(QWidget *parent, CwayMarkDoc &doc, ProjectDialogMode mode)
{
    CPrjMgrDlg dialog(parent, doc);
    QString select = doc.projects().projectName();
    if (mode == ProjectDialogMode::Import) {
        select = dialog.importArchives();
        if (select.isEmpty())
            return;
    }
    dialog.reload(select);
    dialog.exec();
}

} // namespace pictrail
