/*
 * Builds the administrator password dialog in code and decides its result. Submit accepts only
 * when adminpassword::verify passes against the ControlManager settings; otherwise it shows a
 * warning through IModal and stays open. Cancel rejects.
 */
#include "adminvertifydialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "adminpassword.h"
#include "controlmanager.h"
#include "imodal.h"
#include "isettings.h"
#include "uiform.h"

namespace {

const char* const kDialogContext = "AdminVertifyDialog";

}  // namespace

struct AdminVertifyDialog::Ui {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* txtPswd = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnSubmit = nullptr;
    QPushButton* btnCancel = nullptr;

    void setupUi(QDialog* dialog) {
        // An object name the caller set before setupUi is kept.
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("AdminVertifyDialog"));
        dialog->setWindowTitle(uiform::tr(kDialogContext, "管理员验证"));
        verticalLayout = uiform::named(new QVBoxLayout(dialog), "verticalLayout");

        horizontalLayout_2 = uiform::named(new QHBoxLayout(), "horizontalLayout_2");
        label = uiform::withText(new QLabel(dialog), "label", kDialogContext, "密码:");
        txtPswd = uiform::named(new QLineEdit(dialog), "txtPswd");
        // Password echo mode masks the typed characters.
        txtPswd->setEchoMode(QLineEdit::Password);
        horizontalLayout_2->addWidget(label);
        horizontalLayout_2->addWidget(txtPswd);
        verticalLayout->addLayout(horizontalLayout_2);

        horizontalLayout = uiform::named(new QHBoxLayout(), "horizontalLayout");
        // The expanding spacer pushes both buttons to the right.
        horizontalLayout->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnSubmit = uiform::withText(new QPushButton(dialog), "btnSubmit", kDialogContext, "确认");
        btnCancel = uiform::withText(new QPushButton(dialog), "btnCancel", kDialogContext, "取消");
        horizontalLayout->addWidget(btnSubmit);
        horizontalLayout->addWidget(btnCancel);
        verticalLayout->addLayout(horizontalLayout);
    }
};

// ui is allocated here and deleted in the destructor; the widgets are children of the dialog and
// are destroyed with it.
AdminVertifyDialog::AdminVertifyDialog(QWidget* parent) : QDialog(parent), ui(new Ui) {
    ui->setupUi(this);
    connect(ui->btnSubmit, &QPushButton::clicked, this, &AdminVertifyDialog::on_btnSubmit_clicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &AdminVertifyDialog::on_btnCancel_clicked);
}

AdminVertifyDialog::~AdminVertifyDialog() { delete ui; }

void AdminVertifyDialog::on_btnSubmit_clicked() {
    // verify may rewrite the settings, moving a clear password to a hash, before the dialog
    // accepts.
    if (adminpassword::verify(*ControlManager::getInstance().getSettings(), ui->txtPswd->text())) {
        accept();
        return;
    }
    // Going through IModal lets tests see and answer this warning; the dialog stays open for
    // another try.
    IModal::instance().message(IModal::Kind::Warning, this, uiform::tr(kDialogContext, "提示"),
                               uiform::tr(kDialogContext, "密码错误!"), QMessageBox::Yes);
}

void AdminVertifyDialog::on_btnCancel_clicked() { reject(); }
