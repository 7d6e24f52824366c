#pragma once
// The one look of every window, decided here and applied by the builder to every control:
//
// - Text is WenQuanYi Micro Hei (Debian fonts-wqy-microhei) at 11 px. The windows'
//   tables were laid out for a 12-pixel CJK font in 12-pixel lines; this font's
//   characters look as large at 11 px, and at 11 px every caption holds in the width
//   its table gives it (five CJK characters in 56 px). On Windows the same size of
//   Windows' own Chinese font, Microsoft YaHei (SimSun before Vista).
// - A row's own size is in points at 96 dots per inch, as the tables were made.
// - "Arial Black" is the heavy bold of DejaVu Sans (Debian fonts-dejavu-core) on Linux,
//   itself on Windows (then DejaVu Sans, for wine, which has no Arial Black).
// - Labels draw no background, so a label never hides a neighbour's text; their lines
//   wrap inside the label and are set lineHeight() apart (see TextLabel in Controls.h).
// - The caption of a button (a transparent label alone in its frame) is centred both
//   ways, clear of the frame; other transparent labels centre their text vertically.
// - The Fusion style everywhere; a password box shows "*" for each character.
#include <QFont>

class QApplication;

namespace app {

// The font of every control that names no font of its own.
QFont baseFont();

// The font of a control: family "" keeps the base family, points 0 keeps the base size.
QFont controlFont(const QString& family, int points, bool bold);

// How far apart a label sets its lines in font: the font's pixel size and one pixel,
// the 12-pixel lines of the tables for the base font.
int lineHeight(const QFont& font);

// The application-wide part of the look: style and font of message boxes and dialogs.
void applyLook(QApplication& application);

} // namespace app
