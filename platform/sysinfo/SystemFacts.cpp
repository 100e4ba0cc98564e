// Gathers the facts from Qt, the kernel's /proc files and the screens.
#include "platform/sysinfo/SystemFacts.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QtGlobal>
#include <limits>

namespace sysinfo {
namespace {

// A file that can't be opened reads as empty text. The parsers below turn that into an empty model
// or 0, which CollectSystemFacts shows as "unknown model" or "unknown".
QString ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    // /proc files report no size; a bounded read keeps a strange one harmless.
    return QString::fromUtf8(file.read(1 << 20));
}

// The value of the first "key : value" line whose key is one of the names.
QString FieldValue(const QString& text, const QStringList& keys) {
    // The order of the lines decides, not the order of the names: whichever listed key comes first
    // in the text wins. /proc/cpuinfo repeats its block for each logical processor, so the first
    // block answers for the whole machine.
    for (const QString& line : text.split('\n')) {
        // Splitting at the first colon keeps further colons in the value.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QString key = line.left(colon).trimmed();
        // The whole trimmed key must match, so a "model" line is not taken for "model name".
        if (keys.contains(key, Qt::CaseInsensitive)) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

}  // namespace

QString ProcessorModel(const QString& cpuinfo) {
    return FieldValue(cpuinfo, {"model name", "Hardware", "cpu model", "cpu"});
}

qint64 TotalMemoryBytes(const QString& meminfo) {
    const QString value = FieldValue(meminfo, {"MemTotal"});
    // An empty value fails the match and gives 0. Fifteen digits at most always fit in a qint64,
    // even when multiplied by 1024.
    static const QRegularExpression pattern(R"(^(\d{1,15})\s*(kB)?$)",
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(value);
    if (!match.hasMatch()) {
        return 0;
    }
    const qint64 number = match.captured(1).toLongLong();
    // The kernel's "kB" means 1024 bytes: "16384256 kB" becomes 16777478144, which MemoryText
    // writes as "15.6 GiB".
    const qint64 unit = match.captured(2).isEmpty() ? 1 : 1024;
    // Dividing the limit by the unit tests for overflow without overflowing itself.
    return number > std::numeric_limits<qint64>::max() / unit ? 0 : number * unit;
}

QString MemoryText(qint64 bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // The bound of 5 is the last index of units, so larger values stay in PiB. 1536 is divided
    // once and reads "1.5 KiB"; 1023 is not divided and prints as a whole number from bytes.
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    return unit == 0 ? QString("%1 bytes").arg(bytes)
                     : QString("%1 %2").arg(value, 0, 'f', 1).arg(units[unit]);
}

std::vector<std::pair<QString, QString>> CollectSystemFacts() {
    std::vector<std::pair<QString, QString>> facts;
    facts.emplace_back("Operating system", QSysInfo::prettyProductName());
    facts.emplace_back("Kernel", QSysInfo::kernelType() + " " + QSysInfo::kernelVersion());

    QString processor = ProcessorModel(ReadSmallFile("/proc/cpuinfo"));
    if (processor.isEmpty()) processor = "unknown model";
    facts.emplace_back("Processor", QString("%1 (%2, %3 logical processors)")
                                        .arg(processor, QSysInfo::currentCpuArchitecture())
                                        .arg(QThread::idealThreadCount()));

    const qint64 memory = TotalMemoryBytes(ReadSmallFile("/proc/meminfo"));
    facts.emplace_back("Memory", memory > 0 ? MemoryText(memory) : QString("unknown"));

    QStringList displays;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        displays << QString("%1: %2 x %3 pixels, %4 dpi, %5-bit colour")
                        .arg(screen->name().isEmpty() ? QString("screen") : screen->name())
                        .arg(geometry.width())
                        .arg(geometry.height())
                        .arg(qRound(screen->logicalDotsPerInch()))
                        .arg(screen->depth());
    }
    if (displays.isEmpty()) displays << "none";
    // Both texts go into one arg call, so a percent sign in a screen's name is not taken for a
    // place marker.
    facts.emplace_back(
        "Display", QString("%1 (%2)").arg(displays.join("; "), QGuiApplication::platformName()));
    facts.emplace_back("Qt version", QString("%1 (built with %2)").arg(qVersion(), QT_VERSION_STR));
    return facts;
}

}  // namespace sysinfo
