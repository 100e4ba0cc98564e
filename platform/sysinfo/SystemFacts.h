// What the System Information tool shows about this computer.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace sysinfo {

// Label and value pairs in the order the tool shows them: operating system,
// kernel, processor, memory, display and Qt version. Needs a QGuiApplication
// for the display.
std::vector<std::pair<QString, QString>> CollectSystemFacts();

// The processor's model from /proc/cpuinfo text ("model name", or "Hardware"
// / "cpu model" on other machines); empty when it names none.
QString ProcessorModel(const QString& cpuinfo);

// MemTotal from /proc/meminfo text, in bytes; 0 when missing or unreadable.
qint64 TotalMemoryBytes(const QString& meminfo);

// "15.5 GiB"-style text for a byte count.
QString MemoryText(qint64 bytes);

}  // namespace sysinfo
