#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace pictrail {

class IconImageCache;
class SystemPoolIconMgr;
class UserInteraction_V;

// The "Icon Manager" dialog over the system icon pool, run to its end: the icons as pictures with
// their names, import, removal and renaming. The file chooser and the questions go through `ui`.
// The cache is rebuilt on opening and after every change, so the program's other pictures of
// the icons follow.
void RunIconManagerDialog(QWidget *parent, SystemPoolIconMgr &pool, IconImageCache &cache, UserInteraction_V &ui);

// The "Select Icon" dialog over the same pool, with `currentIcon` selected at first. The chosen
// icon's name; none when the user cancelled or chose no icon.
std::optional<QString> RunIconSelectorDialog(QWidget *parent, SystemPoolIconMgr &pool, IconImageCache &cache,
                                             UserInteraction_V &ui, const QString &currentIcon);

// The English texts of the icon windows; the program calls this once at start.
void RegisterIconsUiTexts();

} // namespace pictrail
