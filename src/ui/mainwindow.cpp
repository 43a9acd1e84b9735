/*
 * Builds the main window and switches its pages. The constructor creates the menu bar, the
 * right-hand column, six pages and the status bar. It stacks the pages in the order of Page, so
 * each button's id is also its page index, and sends button clicks to changeCurrentOption. The
 * administrator unlock is a flag shared by the whole file, so it holds for every window in the
 * run. The zero-point button follows RunningMotions: it is enabled only while no motion runs,
 * rechecked on each changed signal. Closing the window stops all motions before it accepts the
 * close.
 */
#include "mainwindow.h"

#include <QButtonGroup>
#include <QCloseEvent>

#include "adminvertifydialog.h"
#include "adminwidget.h"
#include "allparaswidget.h"
#include "basicparaswidget.h"
#include "controlmanager.h"
#include "customparaswidget.h"
#include "debugwidget.h"
#include "imodal.h"
#include "imotordebug.h"
#include "menubar.h"
#include "plotwidget.h"
#include "rightwidget.h"
#include "runningmotions.h"
#include "statusbar.h"
#include "ui_mainwindow.h"
#include "widgetstyle.h"

namespace {

// Set once the administrator password has been accepted; for the rest of the run, whatever
// window asks and whatever happens to the adapter.
bool adminUnlocked = false;

// Index i stands for month i + 1; a name not found here leaves the month at 0.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Pads with leading zeros to two digits, so 7 gives "07"; a value above 99 keeps all its digits.
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QString buildWindowTitle(const QString& buildDate) {
    const QString title = QStringLiteral("VarkonCanOpenTool") + QStringLiteral("(RJ)");
    // SkipEmptyParts is needed because __DATE__ pads a one-digit day with an extra space, which
    // would otherwise give an empty fourth part.
    const QStringList parts = buildDate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3) return title + QStringLiteral("_V000000");

    int month = 0;
    for (int i = 0; i < int(std::size(kMonths)); ++i) {
        if (parts.at(0) == QLatin1String(kMonths[i])) {
            month = i + 1;
            break;
        }
    }
    // toInt gives 0 for text that does not read as a number.
    const int day = parts.at(1).toInt();
    // Keeps only the last two digits of the year, e.g. 2031 % 100 gives 31.
    const int year = parts.at(2).toInt() % 100;
    return title +
           QStringLiteral("_V%1%2%3").arg(twoDigits(year), twoDigits(month), twoDigits(day));
}

QString buildWindowTitle() { return buildWindowTitle(QStringLiteral(__DATE__)); }

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()) {
    ui->setupUi(this);
    setWindowTitle(buildWindowTitle());

    menuBar = new MenuBar(this);
    ui->menuLayout->addWidget(menuBar);

    rightWidget = new RightWidget(this);
    ui->infoLayout->addWidget(rightWidget);

    plotWidget = new PlotWidget(this);
    basicParasWidget = new BasicParasWidget(this);
    allParasWidget = new AllParasWidget(this);
    customParasWidget = new CustomParasWidget(this);
    debugWidget = new DebugWidget(this);
    adminWidget = new AdminWidget(this);
    statusBar = new StatusBar(this);

    // The pages must be added in the order of Page, because changeCurrentOption passes the button
    // id to setCurrentIndex as the page index.
    for (QWidget* page :
         std::initializer_list<QWidget*>{plotWidget, basicParasWidget, allParasWidget,
                                         customParasWidget, debugWidget, adminWidget})
        ui->stackedWidget->addWidget(page);

    ui->btnTwoMotorCtl->hide();
    ui->statusBarLayout->addWidget(statusBar);

    buttonGroup = new QButtonGroup(this);
    buttonGroup->addButton(ui->btnPlot, Plot);
    buttonGroup->addButton(ui->btnParas, BasicParas);
    buttonGroup->addButton(ui->btnLoad, AllParas);
    buttonGroup->addButton(ui->btnCustomParas, CustomParas);
    buttonGroup->addButton(ui->btnDebug, Debug);
    buttonGroup->addButton(ui->btnAdmin, Admin);
    connect(buttonGroup, &QButtonGroup::idClicked, this, &MainWindow::changeCurrentOption);

    // Extra width goes to the pages.
    ui->splitter->setStretchFactor(0, 999);
    ui->splitter->setStretchFactor(1, 0);

    // Marks one button and shows the plot page from the start; the plot page never asks for the
    // password.
    changeCurrentOption(Plot);

    connect(&RunningMotions::instance(), &RunningMotions::changed, this,
            &MainWindow::updateMotionLock);
    // Called once here so the button starts in the right state before any changed signal arrives.
    updateMotionLock();
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
    // A failed stop has been reported by its mode; nothing more can be done from here.
    RunningMotions::instance().stopAll();
    event->accept();
}

void MainWindow::updateMotionLock() {
    ui->btnSetOriginalPoint->setEnabled(!RunningMotions::instance().any());
}

void MainWindow::changeCurrentOption(int id) {
    // A rejected dialog returns before any button or page changes, so the previous page stays
    // shown and marked.
    if (id == Admin && !adminUnlocked) {
        AdminVertifyDialog dialog;
        if (IModal::instance().exec(dialog) != QDialog::Accepted) return;
        adminUnlocked = true;
    }
    for (QAbstractButton* button : buttonGroup->buttons())
        button->setProperty("selected", buttonGroup->id(button) == id);
    // Applies the style sheet again so that rules keyed on the "selected" property take effect on
    // the buttons just changed.
    widgetstyle::reapplyStyleSheet(ui->btnsWidget);
    ui->stackedWidget->setCurrentIndex(id);
}

void MainWindow::on_btnSetOriginalPoint_clicked() {
    QString message;
    // setZeroPoint may fill message even when it succeeds; the text is then added in brackets
    // after the success text.
    if (ControlManager::getInstance().getMotorDebug()->setZeroPoint(message)) {
        QString text = tr("写入成功!");
        if (!message.isEmpty()) text += QStringLiteral("(%1)").arg(message);
        IModal::instance().message(IModal::Kind::Information, this, tr("提示"), text,
                                   QMessageBox::Yes);
    } else {
        IModal::instance().message(IModal::Kind::Warning, this, tr("提示"), tr("写入失败!"),
                                   QMessageBox::Yes);
    }
}
