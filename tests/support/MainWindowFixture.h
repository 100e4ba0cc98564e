// A fixture for window tests on the real main window: the window is built and
// shown, the end of the program is counted instead of carried out, and every
// window is unloaded afterwards. Header only: for test programs that link the
// shell.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include "platform/ui/UserInterface.h"
#include "shell/frmTamrixMain.h"

namespace testing_support {

// Destroys the windows that the shut-down unloaded (they go once control is
// back in the event loop).
inline void FlushUnloads() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetEndProgramActionForTesting([this] { onEnd(); });
        window = new frmTamrixMain;
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        if (window && !window->shuttingDown()) delete window.data();
        FlushUnloads();
        platform::SetEndProgramActionForTesting({});
    }
    // What EndProgram does in the test: counted, and the test goes on.
    virtual void onEnd() { ++endCalls; }

    // A control of the main window by its name.
    template <typename T>
    T* control(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QPointer<frmTamrixMain> window;
    int endCalls = 0;
};

}  // namespace testing_support
