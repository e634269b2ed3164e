#include "aboutdlg.h"
#include "ui_aboutdlg.h"

AboutDlg::AboutDlg(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDlg)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The title stays "About" in every language.
    setWindowTitle(QStringLiteral("About"));
}

AboutDlg::~AboutDlg()
{
    delete ui;
}
