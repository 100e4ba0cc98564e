// Numbers as the Lab's labels, captions and reports write them.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace lab {

// A whole number with its thousands grouped: 30,000.
inline QString Grouped(std::int64_t value) {
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(value));
}

// A measured value to six significant figures, as the runners' tables print it.
inline QString Figure(double value) {
    return QString::number(value, 'g', 6);
}

}  // namespace lab
