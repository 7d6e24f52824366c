#pragma once
// The member editor over MirtUser: the shared record editor with English delete
// messages, a second confirmation before every member is deleted, SuccessWindow after
// both deletions, and a clear that leaves every box empty. Administrators open it from
// the administration panel, which is its only gate; passwords show as plain text.
#include "editors/RecordEditorWindow.h"

namespace editors {

class MemberEditorWindow : public RecordEditorWindow {
    Q_OBJECT
public:
    static constexpr char kName[] = "MemberEditorWindow";
    explicit MemberEditorWindow(app::WindowManager& windows);
};

} // namespace editors
