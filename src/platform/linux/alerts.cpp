// Modal alerts and the save dialog on Qt's standard dialogs.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "platform/linux/desktop_services.h"
#include "platform/termination.h"

namespace {

// "Description|*.ext|..." -> "Description (*.ext);;..."
QString QtFilter(const QString& pattern) {
  const QStringList parts = pattern.split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + parts[i + 1] + ")");
  }
  return filters.join(";;");
}

class DesktopAlerts : public Alerts {
 public:
  AlertAnswer Run(const AlertRequest& request) override {
    // The program is ending: the alert is answered as dismissed without being shown.
    if (TerminationRequested()) {
      AlertAnswer dismissed;
      const qsizetype buttons = request.buttons.isEmpty() ? 1 : request.buttons.size();
      dismissed.button = int(request.escapeButton >= 0 ? request.escapeButton : buttons - 1);
      return dismissed;
    }
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Quorvil"));
    // Texts quote snippets, which may hold markup or links: shown literally, never parsed.
    // QMessageBox applies its text format to the message only, so the informative text's
    // label is set to plain text by hand.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.title);
    box.setInformativeText(request.text);
    for (QLabel* label : box.findChildren<QLabel*>()) {
      label->setOpenExternalLinks(false);
      if (label->text() == request.text) label->setTextFormat(Qt::PlainText);
    }
    switch (request.icon) {
      case AlertIcon::Note: box.setIcon(QMessageBox::Information); break;
      case AlertIcon::Stop: box.setIcon(QMessageBox::Critical); break;
      case AlertIcon::Caution: box.setIcon(QMessageBox::Warning); break;
      case AlertIcon::Application:
        box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        break;
    }
    QList<QAbstractButton*> buttons;
    if (request.buttons.isEmpty()) {
      buttons << box.addButton(QMessageBox::Ok);
    } else {
      for (const QString& title : request.buttons)
        buttons << box.addButton(title, QMessageBox::ActionRole);
    }
    if (auto* def = qobject_cast<QPushButton*>(buttons.value(request.defaultButton)))
      box.setDefaultButton(def);
    // Escape and the close button answer with the last button unless told otherwise: No,
    // Cancel or OK, never Yes.
    const qsizetype escape = request.escapeButton >= 0 ? request.escapeButton : buttons.size() - 1;
    box.setEscapeButton(buttons.value(escape, buttons.last()));
    QCheckBox* suppression = nullptr;
    if (!request.suppressionText.isEmpty()) {
      suppression = new QCheckBox(request.suppressionText);
      box.setCheckBox(suppression);
    }
    box.exec();
    AlertAnswer answer;
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    answer.button = pressed >= 0 ? int(pressed) : int(escape);
    answer.suppressed = suppression && suppression->isChecked();
    return answer;
  }

  QString ChooseSaveFile(const QString& title, const QString& proposedName,
                         const QString& pattern) override {
    return QFileDialog::getSaveFileName(nullptr, title, QDir::home().filePath(proposedName),
                                        QtFilter(pattern));
  }
  QString ChooseOpenFile(const QString& title, const QString& pattern) override {
    return QFileDialog::getOpenFileName(nullptr, title, QDir::homePath(), QtFilter(pattern));
  }
  QString ChooseFolder(const QString& title, const QString& start) override {
    return QFileDialog::getExistingDirectory(
        nullptr, title, QFileInfo(start).isDir() ? start : QDir::homePath());
  }
  bool AskText(const QString& title, const QString& label, const QString& proposed,
               QString* answer) override {
    bool accepted = false;
    const QString text = QInputDialog::getText(nullptr, title, label, QLineEdit::Normal,
                                               proposed, &accepted);
    if (accepted) *answer = text;
    return accepted;
  }
};

}  // namespace

std::unique_ptr<Alerts> MakeDesktopAlerts() { return std::make_unique<DesktopAlerts>(); }
