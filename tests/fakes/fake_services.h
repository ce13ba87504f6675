#pragma once
// Recording fakes of the services that leave the process: answers are scripted in advance
// and every call is kept for asserting.
#include <QDateTime>
#include <QList>
#include <deque>
#include <vector>

#include "platform/services.h"

class FakeAlerts : public Alerts {
 public:
  std::vector<AlertRequest> shown;
  std::deque<AlertAnswer> answers;  // taken in order; when empty the first button is pressed
  std::vector<QString> saveDialogTitles;
  std::vector<QString> proposedNames;
  std::vector<QString> savePatterns;
  std::deque<QString> savePaths;    // taken in order; when empty the dialog is cancelled
  std::function<void()> whileShown; // runs inside each alert, as a modal loop would
  std::vector<QString> openDialogTitles;
  std::vector<QString> openPatterns;
  std::deque<QString> openPaths;    // taken in order; when empty the dialog is cancelled

  AlertAnswer Run(const AlertRequest& request) override {
    shown.push_back(request);
    if (whileShown) whileShown();
    if (answers.empty()) return {};
    AlertAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  QString ChooseSaveFile(const QString& title, const QString& proposedName,
                         const QString& pattern) override {
    saveDialogTitles.push_back(title);
    proposedNames.push_back(proposedName);
    savePatterns.push_back(pattern);
    if (savePaths.empty()) return {};
    QString path = savePaths.front();
    savePaths.pop_front();
    return path;
  }
  QString ChooseOpenFile(const QString& title, const QString& pattern) override {
    openDialogTitles.push_back(title);
    openPatterns.push_back(pattern);
    if (openPaths.empty()) return {};
    QString path = openPaths.front();
    openPaths.pop_front();
    return path;
  }
  std::vector<QString> folderDialogTitles;
  std::deque<QString> folderPaths;  // taken in order; when empty the dialog is cancelled
  std::vector<QString> askedLabels;
  std::vector<QString> proposedTexts;
  std::deque<QString> typedTexts;   // taken in order; when empty the question is cancelled
  QString ChooseFolder(const QString& title, const QString&) override {
    folderDialogTitles.push_back(title);
    if (folderPaths.empty()) return {};
    QString path = folderPaths.front();
    folderPaths.pop_front();
    return path;
  }
  bool AskText(const QString&, const QString& label, const QString& proposed,
               QString* answer) override {
    askedLabels.push_back(label);
    proposedTexts.push_back(proposed);
    if (typedTexts.empty()) return false;
    *answer = typedTexts.front();
    typedTexts.pop_front();
    return true;
  }
  void AnswerNext(int button, bool suppressed = false) { answers.push_back({button, suppressed}); }
};

class FakeSystem : public System {
 public:
  QString home, applicationSupport, settings, applicationPath = "/usr/bin/quorvil";
  int osMajorVersion = 11;
  QString localeIdentifier = "en_US";
  QStringList preferredLanguages = {"en-US"};
  QDateTime now = QDateTime(QDate(2025, 2, 27), QTime(15, 5, 9));

  QString HomeFolder() override { return home; }
  QString ApplicationSupportFolder() override { return applicationSupport; }
  QString SettingsFolder() override { return settings; }
  QString ApplicationPath() override { return applicationPath; }
  int OsMajorVersion() override { return osMajorVersion; }
  QString LocaleIdentifier() override { return localeIdentifier; }
  QStringList PreferredLanguages() override { return preferredLanguages; }
  QDateTime Now() override { return now; }
};

class FakeHotKeys : public HotKeys {
 public:
  struct Registration {
    std::uint32_t keyCode, modifiers;
    HotKeyIdentifier identifier;
    std::uintptr_t reference;
    QString keyName;
  };
  // What the system answers, as a system that refuses would.
  static Outcome Refusal() { return Outcome::Failure(QStringLiteral("Refused by the system.")); }
  Outcome install;
  std::function<void(const HotKeyIdentifier*)> handler;
  std::deque<Outcome> registerOutcomes;    // scripted; success when empty
  std::deque<Outcome> unregisterOutcomes;  // scripted; success when empty
  std::vector<Registration> registered;  // what the system holds now
  std::vector<Registration> attempts;    // every Register call
  std::vector<std::uintptr_t> unregisterCalls;
  std::uintptr_t nextReference = 100;

  Outcome InstallHandler(std::function<void(const HotKeyIdentifier*)> h) override {
    if (install) handler = std::move(h);
    return install;
  }
  Outcome Register(std::uint32_t keyCode, std::uint32_t modifiers, const QString& keyName,
                   HotKeyIdentifier identifier, std::uintptr_t* reference) override {
    Outcome outcome;
    if (!registerOutcomes.empty()) {
      outcome = registerOutcomes.front();
      registerOutcomes.pop_front();
    }
    attempts.push_back({keyCode, modifiers, identifier, 0, keyName});
    if (!outcome) return outcome;
    *reference = nextReference++;
    registered.push_back({keyCode, modifiers, identifier, *reference, keyName});
    return outcome;
  }
  Outcome Unregister(std::uintptr_t reference) override {
    unregisterCalls.push_back(reference);
    Outcome outcome;
    if (!unregisterOutcomes.empty()) {
      outcome = unregisterOutcomes.front();
      unregisterOutcomes.pop_front();
    }
    if (!outcome) return outcome;
    std::erase_if(registered, [&](const Registration& r) { return r.reference == reference; });
    return outcome;
  }
  // Where the desktop owns the key (a portal): its dialog and its name for the key.
  bool desktopChooses = false;
  int chooseCalls = 0;
  std::function<void(const QString&)> describe;
  bool DesktopChoosesKeys() override { return desktopChooses; }
  void ChooseKeys() override { ++chooseCalls; }
  void WatchKeyDescription(std::function<void(const QString&)> watcher) override {
    describe = std::move(watcher);
  }
  // Presses the combination as the system would.
  void Press(HotKeyIdentifier identifier) {
    if (handler) handler(&identifier);
  }
  // The desktop stops (false) or starts again (true) honouring the registered combination.
  std::function<void(bool)> reach;
  void WatchReach(std::function<void(bool)> watcher) override { reach = std::move(watcher); }
  void Reach(bool reaches) {
    if (reach) reach(reaches);
  }
  // A desktop whose own settings run a command on a key (GNOME).
  struct CommandKey {
    std::uint32_t keyCode, modifiers;
    QString command;
  };
  QString commandKeyDesktop;
  std::vector<CommandKey> commandKeys;  // every BindCommandKey call
  Outcome commandKeyOutcome;            // what it answers
  QStringList boundCommands;  // commands the desktop's settings already run on a key
  bool globalShortcuts = true;  // false: a desktop that lets no program bind a global key
  bool GlobalShortcutsAvailable() override { return globalShortcuts; }
  QString CommandKeyDesktop() override { return commandKeyDesktop; }
  bool CommandKeyBound(const QString& command) override { return boundCommands.contains(command); }
  Outcome BindCommandKey(std::uint32_t keyCode, std::uint32_t modifiers,
                         const QString& command) override {
    commandKeys.push_back({keyCode, modifiers, command});
    return commandKeyOutcome;
  }
};

class FakeKeyPoster : public KeyPoster {
 public:
  struct Key {
    std::uint16_t keyCode;
    std::uint64_t flags;
    bool down;
  };
  std::vector<Key> posted;
  bool canType = true;  // false: a desktop with no way to type into another program
  bool refuses = false;  // every key refused (a desktop whose dialog the user declined)
  bool releaseRefused = false;  // a key goes down but its release is not taken
  QString failure;  // the reason LastFailure gives
  std::function<void()> onPost;  // runs at each key, to see the state the key meets
  bool Post(std::uint16_t keyCode, std::uint64_t flags, bool down) override {
    if (onPost) onPost();
    posted.push_back({keyCode, flags, down});
    return canType && !refuses && (down || !releaseRefused);
  }
  bool CanType() override { return canType; }
  QString LastFailure() override { return failure; }
};

class FakeWorkspace : public Workspace {
 public:
  bool launchResult = true;
  bool canRaise = true;  // false: Wayland, where the terminal cannot be raised
  std::vector<QString> launched, addresses, revealed;
  bool CanRaiseWindows() override { return canRaise; }
  bool LaunchApplication(const QString& name) override {
    launched.push_back(name);
    return launchResult;
  }
  QStringList installed;  // the applications HasApplication finds
  bool HasApplication(const QString& name) override { return installed.contains(name); }
  void OpenAddress(const QString& address) override { addresses.push_back(address); }
  void RevealFile(const QString& path) override { revealed.push_back(path); }
};

class FakeSound : public Sound {
 public:
  std::vector<SoundKind> played;
  bool playing = true;
  bool Play(SoundKind kind) override {
    played.push_back(kind);
    return playing;
  }
};
