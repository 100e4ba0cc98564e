// tamrix-sysinfo: a small window listing this computer's operating system,
// kernel, processor, memory, display and Qt version.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/sysinfo/SystemFacts.h"

int main(int argc, char* argv[]) {
    // The application object must exist before any widget, and before CollectSystemFacts asks for
    // the screens.
    QApplication application(argc, argv);
    QApplication::setApplicationName("System Information");

    QWidget window;
    window.setObjectName("SystemInformation");
    window.setWindowTitle("System Information");
    auto* layout = new QVBoxLayout(&window);
    auto* form = new QFormLayout;
    for (const auto& [label, value] : sysinfo::CollectSystemFacts()) {
        auto* text = new QLabel(value);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The label is rich text because of its bold tags, so the fact's name is escaped first.
        form->addRow(new QLabel("<b>" + label.toHtmlEscaped() + ":</b>"), text);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close has the reject role, so clicking it emits rejected. Closing this last window then ends
    // exec(), by Qt's default.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QWidget::close);
    layout->addWidget(buttons);
    window.setMinimumWidth(480);
    window.adjustSize();
    window.show();
    return application.exec();
}
