#pragma once

// The sizes the git dialogs and the branches popover draw with, in design points.
namespace GitDialogStyle {

// Text styles.
inline constexpr double headline = 13;
inline constexpr double body = 13;
inline constexpr double callout = 12;
inline constexpr double subheadline = 11;
inline constexpr double caption = 10;

// The shared frame.
inline constexpr int padding = 16;
inline constexpr int spacing = 12;

// Each dialog's fixed width; only the push dialog has a fixed height.
namespace Width {
inline constexpr int push = 720;
inline constexpr int update = 460;
inline constexpr int rollback = 560;
inline constexpr int newBranch = 420;
inline constexpr int newTag = 420;
inline constexpr int reset = 480;
inline constexpr int reword = 520;
inline constexpr int checkoutRevision = 420;
inline constexpr int smartCheckout = 460;
inline constexpr int renameBranch = 420;
inline constexpr int deleteBranch = 440;
}  // namespace Width
inline constexpr int pushHeight = 460;

// Push: the commit list's width and the panel.
inline constexpr int pushListWidth = 300;
inline constexpr int panelRadius = 6;
inline constexpr double panelFill = 0.6;
inline constexpr double panelBorder = 0.1;
inline constexpr int headerSpacing = 8;
inline constexpr int badgePaddingH = 6;
inline constexpr int badgePaddingV = 1;
inline constexpr int iconSize = 16;
inline constexpr double progressLine = 1.5;
inline constexpr int rowSpacing = 8;

// Reset options.
inline constexpr int optionLineGap = 2;
inline constexpr int optionBottom = 4;

// Reword editor.
inline constexpr int editorHeight = 140;
inline constexpr int editorPadding = 4;

// New tag message: lines shown.
inline constexpr int messageMinimumLines = 2;
inline constexpr int messageMaximumLines = 5;

// Rollback change box.
inline constexpr double boxFill = 0.03;
inline constexpr int boxListHeight = 300;
inline constexpr int toolRowVertical = 2;

// The branches popover.
inline constexpr int popoverWidth = 340;
inline constexpr int popoverHeight = 460;
inline constexpr int branchRowHeight = 26;
inline constexpr double actionRowHover = 0.07;
inline constexpr double disabledRowOpacity = 0.45;
inline constexpr double branchIcon = 11;
inline constexpr double chevron = 9;
inline constexpr int sectionTop = 8;
inline constexpr int sectionBottom = 2;
inline constexpr int popoverFetch = 22;

}  // namespace GitDialogStyle
