// Helpers for the dialog tests: a port that records every message instead
// of showing it, a document over a temporary cache directory, and a way to
// act on a modal dialog that the code under test opens with exec().
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/doc.h"
#include "settings/secrets.h"
#include "support/fake_clock.h"
#include "support/stand_ins.h"

namespace tl::app::test {

class RecordingPort final : public UserInterfacePort {
 public:
  MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon,
                            MessageButtons buttons) override {
    texts.push_back(text);
    captions.push_back(caption);
    if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    return answer_yes ? MessageAnswer::Yes : MessageAnswer::No;
  }
  std::optional<LoginAnswer> AskLogin(const LoginRequest&) override { return std::nullopt; }
  CommandDialogAnswer AskCommandDialog(const CommandDialog& dialog) override {
    texts.push_back(dialog.text);
    captions.push_back(dialog.caption);
    return CommandDialogAnswer::Quit;
  }
  QString Last() const { return texts.empty() ? QString() : QString::fromStdString(texts.back()); }

  std::vector<std::string> texts;
  std::vector<std::string> captions;
  bool answer_yes = true;
};

// A document with no profile file behind it, for the commands' dialogs.
struct DocFixture {
  QTemporaryDir dir;
  bool cache_made = QDir(dir.path()).mkpath(QStringLiteral("Cache"));
  RecordingPort ui;
  tl::test::DroppingSink sink;
  tl::test::FakeClock clock{880000000};
  tl::test::ClearSecretBox box;
  std::unique_ptr<CWathDoc> doc{
      new CWathDoc(ui, sink, clock, box, dir.path().toStdString() + "/Cache/")};
};

// Runs `act` on the next modal dialog once it is shown, for code that calls
// exec() itself; `act` should close it (it is cancelled otherwise). Gives up after five seconds, so
// a dialog that never opens fails the test instead of hanging it.
inline void OnNextModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto started = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
      // A failed check inside `act` returns early; never leave the test
      // waiting on an open dialog.
      if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
        dialog->reject();
    } else if (++*started > 1000) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

template <class T>
T* Find(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace tl::app::test
