/*
 * Text ids the icon windows use to look up their display strings.
 */
#pragma once

namespace pictrail {

enum IconsUiTextId : int {
    kTextIconMgrCaption = 162,
    kTextIconPoolLabel = 163,
    // The ids after this one follow on from it, each one higher.
    kTextIconSelectorCaption = 93500,
    kTextIconImport,
    kTextIconImportTip,
    kTextIconRemoveTip,
    kTextIconClose,
    kTextIconOk,
    kTextIconCancel,
};

} // namespace pictrail
