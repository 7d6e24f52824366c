/*
 * Holds the fixed table of catalogue rows and finds a row by window name. windowCatalogue hands
 * out the whole table as a span over a static array, so row pointers stay valid for the life of
 * the program. findWindowEntry scans that same array in order.
 */
#include "app/WindowCatalogue.h"

namespace app {

namespace {

// Rows follow WindowEntry's field order, and fields left off a row keep their defaults. For
// example, LoginWindow gives seven fields, so it gets alpha 255, no beep, not always on top and
// not minimisable. ProgressWindow gives ten: alpha 230, no beep, always on top, and minimisable
// stays false.
constexpr WindowEntry kCatalogue[] = {
    // name, form, text, width, height, drag, look, alpha, beep, always on top, minimisable
    {"SplashWindow", 1375797249, "", 602, 592, false, Look::Opaque, 255, false, false, true},
    {"LoginWindow", 1375797264, "Mirt System of management", 440, 144, true, Look::FadeIn},
    {"ShutdownNoticeWindow", 1375797304, "Mirt System", 528, 304, false, Look::FixedAlpha, 230, true},
    {"ConsoleWindow", 1375797363, "", 1000, 600, true, Look::FadeIn, 255, false, false, true},
    {"MemberEditorWindow", 1375797502, "Mirt Setup", 530, 299, true, Look::FadeIn},
    {"SuccessWindow", 1375797594, "", 680, 224, false, Look::FixedAlpha, 200, true},
    {"IdentityWindow", 1375797631, "身份验证", 440, 216, true, Look::FadeIn},
    {"NewDataWindow", 1375797738, "Mirt System Component of core data management", 920, 552, true, Look::FadeIn},
    {"PackageWizardWindow", 1375797955, "Mirt Time Tool", 704, 268, true, Look::FadeIn},
    {"ProgressWindow", 1375798124, "Mirt System Component of core data management", 480, 40, false,
     Look::FixedAlpha, 230, false, true},
    {"FeedbackWindow", 1375798177, "Mirt Time Tool", 704, 512, true, Look::FadeIn},
    {"AdminPanelWindow", 1375798250, "Mirt Time Tool", 536, 272, true, Look::FadeIn},
    {"AnnouncementWindow", 1375798423, "Mirt System of management", 608, 360, true, Look::FadeIn},
    {"GroupBConsoleWindow", 1375798484, "Mirt System of management", 752, 424, true, Look::FadeIn},
    {"ReservedDataWindow", 1375798676, "Mirt System Component of core data management", 920, 552, true,
     Look::FadeIn},
};

} // namespace

// The span views the static array itself, so callers see the same rows that findWindowEntry
// returns pointers into.
std::span<const WindowEntry> windowCatalogue() { return kCatalogue; }

const WindowEntry* findWindowEntry(const QString& name)
{
    // The match is exact and case-sensitive against the ASCII catalogue name; the first matching
    // row wins.
    for (const WindowEntry& entry : kCatalogue) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    // An unknown name, including the empty one, gives nullptr.
    return nullptr;
}

} // namespace app
