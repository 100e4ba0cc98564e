// The help class's state: the one property read that can speak to the user.
#include "helpclass/HTMLHelp.h"

HTMLHelp::HWND HTMLHelp::HHWndHandle() {
    // A caller asking for the viewer window before any Display operation opened
    // one is told so, every time, rather than handed a silent 0.
    if (m_HHWndHandle == 0) {
        ShowWarningMessage("No HTML Help window handle to retrieve.");
        return 0;
    }
    return m_HHWndHandle;
}
