// Accessible roles for plain-widget windows, and announcements of new status text.
#include "platform/ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace platform {

namespace {

// Qt offers its factories the class names of a widget from the most derived
// up; "QWidget" is reached only by widgets whose classes no factory knows,
// which Qt would otherwise describe as client areas.
QAccessibleInterface* PlainWindowFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return nullptr;
    return new QAccessibleWidget(widget,
                                 type == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window);
}

std::function<void(QAccessibleEvent&)>& AnnouncementObserver() {
    static std::function<void(QAccessibleEvent&)> observer;
    return observer;
}

void Send(QAccessibleEvent& event) {
    if (AnnouncementObserver()) AnnouncementObserver()(event);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void AnnounceWindowsAsWindows() {
    static const bool installed = [] {
        QAccessible::installFactory(PlainWindowFactory);
        return true;
    }();
    (void)installed;
}

void AnnounceTextOf(QWidget* label) {
    if (label == nullptr) return;
    QAccessibleEvent changed(label, QAccessible::NameChanged);
    Send(changed);
    QAccessibleEvent alert(label, QAccessible::Alert);
    Send(alert);
}

void SetAnnouncementObserverForTesting(std::function<void(QAccessibleEvent&)> observer) {
    AnnouncementObserver() = std::move(observer);
}

}  // namespace platform
