// The main window's controls, menus, start-up and shut-down. The run and menu
// handlers live in their own files; this file only wires them.
#include "shell/frmTamrixMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>

#include "gas/GasSpecies.h"
#include "gas/GasState.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/AppIcon.h"
#include "platform/ui/FormFont.h"
#include "platform/ui/FormFrame.h"
#include "platform/ui/Twips.h"
#include "platform/ui/UserInterface.h"
#include "platform/ui/WindowPlacement.h"

namespace {

// The window's design is in twips; the controls are placed in logical pixels.
QRect Twips(int left, int top, int width, int height) {
    using platform::TwipsToPixels;
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, const QRect& place) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, const QRect& place) {
    auto* label = Place(new QLabel(QString::fromUtf8(caption), parent), name, place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Labels wrap inside their box, so a long caption takes a second line.
    label->setWordWrap(true);
    return label;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, const char* text, const QRect& place) {
    auto* box = Place(new QLineEdit(QString::fromUtf8(text), parent), name, place);
    box->setAlignment(Qt::AlignRight);
    return box;
}

void DescribeInput(QLabel* label, QWidget* input, const QLabel* unit) {
    label->setBuddy(input);
    if (unit != nullptr) input->setAccessibleDescription(unit->text());
}

}  // namespace

frmTamrixMain::frmTamrixMain() {
    setObjectName(QStringLiteral("frmTamrixMain"));
    setFont(platform::FormFont());
    setWindowTitle(QStringLiteral("Tamrix Monte Carlo Gas Simulation"));
    setWindowIcon(platform::ApplicationIcon());
    platform::AnnounceWindowsAsWindows();
    windowLoaded(this);
    BuildControls();
    BuildMenus();
    AddKeyboardCommands();
    resize(platform::TwipsToPixels(5625), platform::TwipsToPixels(6465));
    Form_Load();
}

frmTamrixMain::~frmTamrixMain() {
    // A window destroyed without the shut-down (a test that drops it) still
    // takes the windows it loaded with it: nothing else owns them.
    if (shuttingDown_) return;
    for (QWidget* window : loadedWindows()) {
        if (window != this) delete window;
    }
}

void frmTamrixMain::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    auto* label1 = MakeLabel(client, "Label1", "System:", Twips(240, 240, 735, 375));
    Combo1 = Place(new QComboBox(client), "Combo1", Twips(1200, 240, 1815, 315));
    Combo1->setEditable(false);
    auto* label2 = MakeLabel(client, "Label2", "Temperature:", Twips(240, 840, 1095, 375));
    Text1 = MakeTextBox(client, "Text1", "100", Twips(1560, 840, 735, 285));
    auto* label3 = MakeLabel(client, "Label3", "Kelvin", Twips(2520, 840, 495, 255));
    auto* label7 =
        MakeLabel(client, "Label7", "Number of Configurations:", Twips(3360, 960, 1095, 495));
    Text4 = MakeTextBox(client, "Text4", "30000", Twips(4680, 1080, 735, 285));
    auto* label4 = MakeLabel(client, "Label4", "Box Size:", Twips(240, 1440, 1095, 375));
    Text2 = MakeTextBox(client, "Text2", "40", Twips(1560, 1440, 735, 285));
    auto* label5 = MakeLabel(client, "Label5", "Angstroms", Twips(2520, 1440, 735, 255));
    // Screen readers name each input by its label and give its unit as the
    // description; the captions have no mnemonic, so nothing visible changes.
    DescribeInput(label1, Combo1, nullptr);
    DescribeInput(label2, Text1, label3);
    DescribeInput(label7, Text4, nullptr);
    DescribeInput(label4, Text2, label5);

    auto* frame1 = Place(new QGroupBox(QStringLiteral("Geometry"), client), "Frame1",
                         Twips(600, 2040, 1455, 1095));
    auto* option1 = Place(new QRadioButton(QStringLiteral("2 D"), frame1), "Option1",
                          Twips(480, 240, 735, 255));
    option1->setChecked(true);
    auto* option2 = Place(new QRadioButton(QStringLiteral("3 D"), frame1), "Option2",
                          Twips(480, 600, 855, 375));
    option2->setEnabled(false);
    platform::PlaceCaptionOnBorder(frame1);

    auto* frame2 = Place(new QGroupBox(QStringLiteral("Energy Function"), client), "Frame2",
                         Twips(3000, 2040, 1935, 1095));
    auto* option3 = Place(new QRadioButton(QStringLiteral("Lennard-Jones"), frame2), "Option3",
                          Twips(120, 240, 1695, 255));
    option3->setChecked(true);
    platform::PlaceCaptionOnBorder(frame2);

    cmdCompute = Place(new QPushButton(QStringLiteral("Begin Full Calculation"), client),
                       "cmdCompute", Twips(1440, 3600, 1575, 495));
    cmdCompute->setToolTip(QStringLiteral("Simulate Gas using the entered parameters"));
    connect(cmdCompute, &QPushButton::clicked, this, [this] { cmdCompute_Click(); });

    Command1 = Place(new QPushButton(QStringLiteral("Simple Ising Magnet"), client), "Command1",
                     Twips(3360, 3600, 1455, 495));
    Command1->setToolTip(
        QStringLiteral("Simulate Simple Ising Magnet using the entered Temperature"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    Label8 = MakeLabel(client, "Label8", "", Twips(1560, 4440, 2295, 1095));
}

void frmTamrixMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    auto menu = [bar](const char* name, const char* title) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Items without an action are shown greyed and cannot be chosen.
    auto item = [this](QMenu* m, const char* name, const char* caption,
                       void (frmTamrixMain::*handler)()) {
        QAction* action = m->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (handler == nullptr) {
            action->setEnabled(false);
        } else {
            connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        }
        return action;
    };
    auto separator = [](QMenu* m, const char* name) {
        m->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    QMenu* file = menu("mnuFile", "File");
    item(file, "mnuOpenEvC", "Open Energy vs. Config", nullptr);
    item(file, "mnuSaveEvC", "SAVE Energy vs. Config", nullptr);
    item(file, "mnuPrintEvC", "Print Energy vs. Config", nullptr);
    separator(file, "mnuB1");
    item(file, "mnuOpenPC", "Open Particle Config", nullptr);
    item(file, "mnSavePC", "SAVE Particle Config", nullptr);
    item(file, "mnuPrintPC", "Print Particle Config", nullptr);
    separator(file, "mnuB2");
    item(file, "mnuOpenRDF", "Open RDF", nullptr);
    item(file, "mnuSaveRDF", "Save RDF", nullptr);
    item(file, "mnuPrintRDF", "Print RDF", nullptr);
    separator(file, "mnuB3");
    item(file, "mnuExit", "Exit", &frmTamrixMain::mnuExit_Click);

    QMenu* options = menu("mnuOptions", "Options");
    item(options, "mnuPlotEvC", "Plot Energy vs. Config", nullptr);
    item(options, "mnuPlotPC", "Plot Particle Config", nullptr);
    item(options, "mnuPlotPDF", "Plot RDF", nullptr);

    QMenu* tools = menu("mnuTools", "Tools");
    item(tools, "mnuToolMem", "Memory Requirement Estimator", &frmTamrixMain::mnuToolMem_Click);

    QMenu* help = menu("mnuHelp", "Help");
    item(help, "mnuTamrixHelp", "Tamrix Help", &frmTamrixMain::mnuTamrixHelp_Click);
    separator(help, "mnuB4");
    item(help, "mnuAbout", "About Tamrix", &frmTamrixMain::mnuAbout_Click);
}

void frmTamrixMain::AddKeyboardCommands() {
    // The menu captions carry no mnemonics, and shortcuts would show beside
    // the items, so the keys are window shortcuts that change nothing on the
    // screen: F10 opens the menu bar (then the arrow keys reach every item),
    // F1 the help, as on most desktops.
    auto* openMenus = new QShortcut(QKeySequence(Qt::Key_F10), this);
    openMenus->setObjectName(QStringLiteral("keyOpenMenus"));
    connect(openMenus, &QShortcut::activated, this, [this] {
        const QList<QAction*> menus = menuBar()->actions();
        if (!menus.isEmpty()) menuBar()->setActiveAction(menus.front());
    });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setObjectName(QStringLiteral("keyHelp"));
    connect(help, &QShortcut::activated, this, [this] { mnuTamrixHelp_Click(); });
}

void frmTamrixMain::Form_Load() {
    // The species list, each text at its own position, "He" selected.
    for (std::size_t i = 0; i < gas::SpeciesTable.size(); ++i) {
        const std::string_view text = gas::SpeciesTable[i].ListText;
        Combo1->insertItem(static_cast<int>(i),
                           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    Combo1->setCurrentIndex(0);

    // The plot window, loaded hidden and sized for the runs.
    plot_ = new frmPlotGas;
    windowLoaded(plot_);
    plot_->setHeightTwips(5000);
    plot_->setWidthTwips(5000);

    // The configuration-limit message and the generator's seed.
    gas::InitializeGasState(state_);

    Label8->clear();
}

void frmTamrixMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (centred_) return;
    centred_ = true;
    platform::CentreOnScreen(this);
}

void frmTamrixMain::windowLoaded(QWidget* window) {
    if (window == nullptr) return;
    for (const auto& known : loaded_) {
        if (known == window) return;
    }
    loaded_.emplace_back(window);
    if (window != this) {
        connect(window, &QObject::destroyed, this, [this, window] { windowUnloaded(window); });
    }
}

void frmTamrixMain::windowUnloaded(QWidget* window) {
    loaded_.erase(std::remove_if(loaded_.begin(), loaded_.end(),
                                 [window](const QPointer<QWidget>& known) {
                                     return known.isNull() || known.data() == window;
                                 }),
                  loaded_.end());
}

std::vector<QWidget*> frmTamrixMain::loadedWindows() const {
    std::vector<QWidget*> windows;
    for (const auto& known : loaded_) {
        if (known) windows.push_back(known.data());
    }
    return windows;
}

bool frmTamrixMain::yieldToEvents() {
    if (shuttingDown_) return false;
    platform::YieldEvents();
    return !shuttingDown_;
}

void frmTamrixMain::mnuExit_Click() {
    ShutDown();
}

void frmTamrixMain::closeEvent(QCloseEvent* event) {
    // The unload is never cancelled.
    event->accept();
    ShutDown();
}

void frmTamrixMain::ShutDown() {
    // Exit, the close box, or both in a row: the steps run once.
    if (shuttingDown_) return;
    shuttingDown_ = true;

    HelpShutDown();

    // Every window, the most recently loaded first; this window is position 0.
    // A window is hidden at once and destroyed when control is back in the
    // event loop, so that a run paused in a yield, which returns as soon as it
    // sees the shut-down, never resumes into a window that is already gone.
    const std::vector<QWidget*> windows = loadedWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* window = *it;
        window->hide();
        windowUnloaded(window);
        window->deleteLater();
    }
    plot_ = nullptr;
    about_ = nullptr;

    platform::EndProgram();
}
