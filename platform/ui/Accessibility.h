// What assistive technology (screen readers, switch access) is told about the
// program's windows beyond what Qt tells it by itself.
#pragma once

#include <functional>

class QAccessibleEvent;
class QWidget;

namespace platform {

// Top-level windows built on a plain QWidget (the help viewer, the plot
// window, the System Information window) are announced as windows named by
// their captions; left to Qt they are announced as unnamed client areas
// ("filler"). Call before such a window is shown; calling again does nothing.
void AnnounceWindowsAsWindows();

// Tells assistive technology that a label's text is news the user should
// hear now (a run's result in the status line), not only a changed name.
void AnnounceTextOf(QWidget* label);

// Qt hands accessibility events only to a platform bridge that is listening,
// and the offscreen platform has none: tests observe the announcements here
// (an empty function stops observing).
void SetAnnouncementObserverForTesting(std::function<void(QAccessibleEvent&)> observer);

}  // namespace platform
