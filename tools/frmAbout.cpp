// The About box. Its layout is given in twips, 1440 to the inch.
#include "tools/frmAbout.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/launcher/Launcher.h"
#include "platform/paths/Paths.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/AppIcon.h"
#include "platform/ui/FormFont.h"
#include "platform/ui/Twips.h"
#include "platform/ui/UserInterface.h"

namespace {

int Pixels(int twips) {
    return platform::TwipsToPixels(twips);
}

QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

// A wrapping label keeps its place; when the platform's font is wider than the
// layout was drawn for, the text gets smaller rather than cut off.
void FitWrappedText(QLabel* label) {
    QFont font = label->font();
    while (label->heightForWidth(label->width()) > label->height() && font.pointSizeF() > 6.0) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
}

QLabel* BlackLabel(QWidget* parent, const char* name, QRect where) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(where);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

}  // namespace

frmAbout::frmAbout()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmAbout");
    // The main window's font: the layout's twips were drawn for it, so the
    // button captions and both texts fit at the one size.
    setFont(platform::FormFont());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowIcon(platform::ApplicationIcon());
    move(Pixels(2340), Pixels(1935));
    // The controls reach down to 3420 twips, so the 5730 x 3555 are the
    // client area here; as an outer size the caption would hide the buttons.
    setFixedSize(Pixels(5730), Pixels(3555));

    picIcon = new QLabel(this);
    picIcon->setObjectName("picIcon");
    const QPixmap icon = platform::ApplicationIcon().pixmap(32, 32);
    picIcon->setPixmap(icon);
    // Sizes itself to its picture.
    picIcon->setGeometry(Pixels(240), Pixels(240), icon.width(), icon.height());

    lblTitle = BlackLabel(this, "lblTitle", TwipsRect(1050, 240, 1485, 480));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setGeometry(TwipsRect(2640, 240, 1125, 225));

    lblDescription = BlackLabel(this, "lblDescription", TwipsRect(1050, 1125, 3885, 1170));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setText(QString::fromUtf8(
        "Atomic and Molecular Monte Carlo Simulation package developed by Orvane.  Contact " +
        std::string(TAMRIX_SUPPORT_ADDRESS) + " for technical support."));

    lblDisclaimer = BlackLabel(this, "lblDisclaimer", TwipsRect(255, 2625, 3870, 825));
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDisclaimer->setText(
        "NOTE:  This software is an educational tool and is not intended for research.  The "
        "user of this software accepts full responsibility for any conclusions drawn from the "
        "use of this software.");

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(TwipsRect(4245, 2625, 1260, 345));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    cmdSysInfo = new QPushButton("&System Info...", this);
    cmdSysInfo->setObjectName("cmdSysInfo");
    cmdSysInfo->setGeometry(TwipsRect(4260, 3075, 1245, 345));
    // Enter presses the button that has the focus; OK is pressed otherwise.
    cmdSysInfo->setAutoDefault(true);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });

    Form_Load();
    FitWrappedText(lblDescription);
    FitWrappedText(lblDisclaimer);
    cmdOK->setFocus();
}

void frmAbout::Form_Load() {
    const std::string title = platform::ApplicationTitle();
    const platform::ApplicationVersion version = platform::ApplicationVersionNumbers();
    setWindowTitle(QString::fromStdString("About " + title));
    lblVersion->setText(QString::fromStdString("Version " + std::to_string(version.Major) + "." +
                                               std::to_string(version.Minor) + "." +
                                               std::to_string(version.Revision)));
    // The version line is narrow in twips; never let it cut its own digits.
    lblVersion->resize(std::max(lblVersion->width(), lblVersion->sizeHint().width()),
                       lblVersion->height());
    lblTitle->setText(QString::fromStdString(title));
}

void frmAbout::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // An etched separator: a grey line with a white one just under it.
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(Pixels(90), Pixels(2445), Pixels(5654), Pixels(2445));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(Pixels(105), Pixels(2460), Pixels(5654), Pixels(2460));
}

void frmAbout::StartSysInfo() {
    try {
        platform::HKEY root = platform::HKEY_LOCAL_MACHINE;
        std::string keyName = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
        std::string valueName = "PATH";
        std::string value;
        std::string command;
        if (GetKeyValue(root, keyName, valueName, value)) {
            command = value;
        } else {
            keyName = "SOFTWARE\\Microsoft\\Shared Tools Location";
            valueName = "MSINFO";
            if (!GetKeyValue(root, keyName, valueName, value)) {
                throw std::runtime_error("no location");
            }
            const std::string candidate = value + "\\MSINFO32.EXE";
            if (platform::FileExistenceTest(candidate).empty()) {
                throw std::runtime_error("no tool in the location");
            }
            // Quoted, so that a blank in the folder cannot make the
            // launcher take the text before it for the program.
            command = "\"" + candidate + "\"";
        }
        if (platform::LaunchProgram(command, 1).started) {
            return;
        }
    } catch (...) {
        // Every failure ends in the same message below.
    }
    platform::MessageBox("System Information Is Unavailable At This Time");
}

bool frmAbout::GetKeyValue(platform::HKEY& KeyRoot, std::string& KeyName, std::string& SubKeyRef,
                           std::string& KeyVal) {
    using namespace platform;
    HKEY key = 0;
    // Read access is all this needs; asking for write rights would fail for a
    // user who may not change the machine hive.
    if (RegOpenKeyEx(KeyRoot, KeyName.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        KeyVal.clear();
        return false;
    }
    constexpr DWORD BufferSize = 1024;
    std::array<BYTE, BufferSize> buffer{};
    DWORD size = BufferSize;
    DWORD type = 0;
    if (RegQueryValueEx(key, SubKeyRef.c_str(), nullptr, &type, buffer.data(), &size) !=
            ERROR_SUCCESS ||
        size > BufferSize) {
        KeyVal.clear();
        RegCloseKey(key);
        return false;
    }
    if (size == 0) {
        RegCloseKey(key);
        throw EmptyRegistryValue("The registry value \"" + SubKeyRef + "\" holds no data.");
    }
    std::string text(reinterpret_cast<const char*>(buffer.data()), size);
    if (text.back() == '\0') {
        text.pop_back();
    }
    if (type == REG_SZ) {
        KeyVal = text;
    } else if (type == REG_DWORD) {
        // Stored little-endian; a shorter value reads as if zero-padded.
        const std::uint32_t number = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                                     (static_cast<std::uint32_t>(buffer[3]) << 24);
        KeyVal = std::to_string(number);
    }
    RegCloseKey(key);
    return true;
}
