// TmainForm: the one main window of OxbrinGUI, and mainForm, the process-wide
// reference to it.
//
// The window owns every control (Qt parent/child ownership); the members
// below are borrowed pointers, valid for the window's lifetime, and each
// control also carries its member's name as its objectName. The controls of
// pages 1-3 are made when their page is first shown or one of them is first
// reached through its member (app/LazyPage.h); until then a search by name
// does not find them. Controls are
// touched only on the window thread; worker threads reach them through
// synchronised calls (QMetaObject::invokeMethod on the window).
//
// Every event handler takes the control that raised it as Sender (nullptr
// for the silent form of a command) and is connected through RunGuarded
// (HandlerGuard.h): an exception that leaves a handler is shown as an error
// message and the window stays usable; no exception crosses the event loop.
//
// The members are grouped by concern; each concern lives in its own .cpp
// file and connects its signals in its own Connect...() method, which the
// constructor calls (Wiring.cpp). A new concern adds its group here, its
// file to app/, and one line to Wiring.cpp.
//
// Thread-safety: CorvenaDBConnect may be read from any thread; everything
// else belongs to the window thread.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/LazyPage.h"
#include "app/UserMessage.h"
#include "publish/PublishedOptions.h"
#include "settings/OxbrinSettings.h"

class TmainForm : public QWidget {
  Q_OBJECT

 public:
  // arguments: the command line without the program's own name. Builds the
  // layout and connects the handlers; FormCreate is run by CreateMainForm.
  explicit TmainForm(std::vector<std::string> arguments = {}, QWidget* parent = nullptr);
  ~TmainForm() override;  // runs FormDestroy

  // ---- Start-up and lifetime (Startup.cpp) -------------------------------
  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  const std::vector<std::string>& Arguments() const { return FArguments; }
  // True once FormCreate has run the unattended configuration; the entry
  // then ends the process with exit code 0 without showing the window.
  bool UnattendedRunDone() const { return FUnattendedRunDone; }

  // ---- Navigation (Navigation.cpp) ----------------------------------------
  void lClick(QObject* Sender);
  void lServerOptionsMouseEnter(QObject* Sender);
  void lServerOptionsMouseLeave(QObject* Sender);

  // ---- Settings file (SettingsFile.cpp) -----------------------------------
  // The controls only map to the record of Oxbrin.ini (settings/).
  // ProgramFolder() + "/Oxbrin.ini".
  static std::string SettingsFileName();
  void LoadSettings();
  // Errors (EProfileWrite) reach the caller; keys written before stay written.
  void SaveSettings();
  // The record as the controls hold it, texts as they stand (untrimmed).
  TOxbrinSettings WindowSettings() const;
  // Puts the record's texts into the text edits whose text differs; the
  // radio buttons and the combo box stay as they are.
  void ShowTextSettings(TOxbrinSettings s);
  void btPathDBClick(QObject* Sender);
  void btVendorLibx32Click(QObject* Sender);
  void btVendorLibx64Click(QObject* Sender);

  // ---- Saving (Saving.cpp) -----------------------------------------------
  void btSaveClick(QObject* Sender);

  // ---- Access mode and published address (AccessMode.cpp) ----------------
  void rbUseSSHClick(QObject* Sender);
  // Tunnel while rbUseSSH is selected, else own.
  TAccessMode SelectedAccessMode() const;
  // Fills eGlobalAddress and eGlobalPort, while both are empty, with what the
  // database holds for the selected mode and the current department
  // (publish/PublishedAddressRefresh.h), after a database test that sets
  // CorvenaDBConnect. Nothing happens without a database; statement errors
  // reach the caller. Window thread.
  void RefreshServerAddressAndPort();
  // Runs fn on the window thread with the window and waits for it; false
  // when it did not run (the window is gone).
  using TWindowCall = std::function<bool(const std::function<void(TmainForm&)>&)>;
  // The same refresh from any thread: the database test and both statements
  // run on the calling thread; the window is touched only through Call (the
  // emptiness check, the flag, each row), so a window that goes away
  // meanwhile only ends the refresh.
  static void RefreshServerAddressAndPort(const TWindowCall& Call);

  // ---- Automatic configuration (Autoconfig.cpp) ---------------------------
  // Sender nullptr: the unattended full form (always installs and starts);
  // with a Sender the interactive one (installs only while the install
  // button is enabled, starts only while the run button is). Stops with a
  // message when the classic agent's files are missing, and after the
  // message of LoadClassicAgentDefaults when it answers false.
  void btSilentStartClick(QObject* Sender);
  // LoadClassicAgentDefaults only: nothing is saved, installed or started.
  void btSetDefOptionsClick(QObject* Sender);
  // Fills the window from the classic agent's files (autoconfig/
  // ClassicAgentDefaults.h), shows the failure message when not everything
  // was found, and answers whether everything was. Errors reach the caller;
  // what was found before them stays in the window.
  bool LoadClassicAgentDefaults();

  // ---- Service commands (ServiceName.cpp, ServiceCommands.cpp) ------------
  // "OxbrinService", or "OxbrinService_" + the trimmed text of eServiceName.
  std::string ComposedServiceName() const;
  // True when the Service keys of Oxbrin.ini hold the three service edits'
  // trimmed texts; otherwise tells the user and returns false.
  bool CheckSettingsSaved();
  // Install enabled exactly when the service does not exist, the other four
  // exactly when it does.
  void UpdateServiceButtons();
  // Shows text (the queried state text when empty): green for
  // "SERVICE_RUNNING", red for anything else.
  void ShowServiceStatus(const std::string& text);
  // Sender nullptr: the silent form (results logged instead of shown).
  void btInstallServiceClick(QObject* Sender);
  void btDelServiceClick(QObject* Sender);
  void btRunSereviceClick(QObject* Sender);
  void btStopServiceClick(QObject* Sender);
  void btRestartServiceClick(QObject* Sender);
  void btServiceNameClick(QObject* Sender);
  void btServiceDisplayNameClick(QObject* Sender);
  void btServiceDescriptionClick(QObject* Sender);
  // Runs the agent's program "Oxbrin" by its bare name with parameters and
  // waits for it, processing the window's events every 50 ms (at most
  // 120 s); a program that cannot be run is not waited for.
  void RunAgentProgram(const std::string& parameters);

  // ---- Debug-log switch (DebugLogSwitch.cpp) --------------------------------
  // Sends GET /DebugLog?Enable=... to the agent while the label reads
  // "SERVICE_RUNNING"; errors reach the handler guard.
  void cbDebuglogChange(QObject* Sender);

  // ---- Database test (DatabaseTest.cpp) -----------------------------------
  // Both read only Oxbrin.ini and touch no control: callable from the window
  // thread and from the status worker.
  // Rebuilds the connection pool and gives it the DBConnection section of
  // Oxbrin.ini (pool defaults for missing keys); true when a database is named.
  static bool SetupConnectionPool();
  // CorvenaDBConnect := whether the database named in Oxbrin.ini answers
  // (two attempts); ErrorText gets the text of an error that ended the test.
  bool TestDatabaseConnection();
  bool TestDatabaseConnection(std::string& ErrorText);
  // The same test without the flag. It touches no window at all, so the
  // status worker runs it while the window may be going away.
  static bool CheckDatabaseConnection(std::string& ErrorText);

  // ---- Status worker (StatusWorker.cpp) -----------------------------------
  // Starts the detached worker that keeps lServiceStatus current.
  void StartStatusWorker();

  // ---- Photo transfer (PhotoTransfer.cpp) ---------------------------------
  // The counters fill eDBPhoto / eLSPhoto; without a database they raise
  // kNoDatabaseConnection and the edits stay as they are.
  void btRefreshDBPhotoClick(QObject* Sender);
  void btRefreshLSPhotoClick(QObject* Sender);
  // Each click inverts TaskRun; one that set it runs its transfer, which
  // returns when the transfer has ended. One that cleared it only makes the
  // running transfer, whichever it is, end after its current batch.
  void LS2DBClick(QObject* Sender);
  void DB2LSClick(QObject* Sender);
  // A transfer on the window thread (photos/PhotoTransfer.h): the lines go
  // to Memo1, the progress and the end caption to LS2FSProgress, and the
  // window processes its events between batches. Ended without an error:
  // the message window "Закончили". An error reaches the caller after the
  // end caption was set.
  void TransferLS2DB();
  void TransferDB2LS();

  // ---- Flags --------------------------------------------------------------
  // True while the last database test succeeded; false at creation and again
  // from FormDestroy on. Read by the status worker without a lock.
  std::atomic<bool> CorvenaDBConnect{false};
  // True while a photo transfer runs (window thread only).
  bool TaskRun = false;

  // ---- Controls -----------------------------------------------------------
  // Top bar
  QWidget* pTopPanel = nullptr;
  QPushButton* btSave = nullptr;
  QPushButton* btSilentStart = nullptr;
  QPushButton* btSetDefOptions = nullptr;

  // Navigation column; each label's "Tag" property is the index of its page.
  QWidget* pNavigation = nullptr;
  QLabel* lServerOptions = nullptr;
  QLabel* lCorvenaAgent = nullptr;
  QLabel* lFireBirdConnect = nullptr;
  QLabel* lLocalStorage = nullptr;

  // Page control
  QTabWidget* pc = nullptr;

 private:
  // Pages 1-3 are made when first shown or first reached (LazyPage.h); their
  // controls' members below name their page. Declared before those members.
  TLazyPage FAgentPage;
  TLazyPage FDatabasePage;
  TLazyPage FStoragePage;

 public:
  // Page 0: server
  QWidget* tabServerOptions = nullptr;
  QLabel* lServerAddress = nullptr;
  QLineEdit* eServerAddress = nullptr;
  QLabel* lServerPort = nullptr;
  QLineEdit* eServerPort = nullptr;
  QLabel* lDebuglog = nullptr;
  QComboBox* cbDebuglog = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QRadioButton* rbUseSSH = nullptr;
  QRadioButton* rbUseLocal = nullptr;
  QLabel* lServerGUID = nullptr;
  QLineEdit* eServerGUID = nullptr;
  QLabel* lGlobalAddress = nullptr;
  QLineEdit* eGlobalAddress = nullptr;
  QLabel* lGlobalPort = nullptr;
  QLineEdit* eGlobalPort = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* lServiceName = nullptr;
  QLineEdit* eServiceName = nullptr;
  QPushButton* btServiceName = nullptr;
  QLabel* lServiceDisplayName = nullptr;
  QLineEdit* eServiceDisplayName = nullptr;
  QPushButton* btServiceDisplayName = nullptr;
  QLabel* lServiceDescription = nullptr;
  QLineEdit* eServiceDescription = nullptr;
  QPushButton* btServiceDescription = nullptr;
  QPushButton* btInstallService = nullptr;
  QPushButton* btDelService = nullptr;
  QLabel* lServiceStatus = nullptr;
  QPushButton* btRunSerevice = nullptr;
  QPushButton* btStopService = nullptr;
  QPushButton* btRestartService = nullptr;

  // Page 1: classic agent
  QWidget* tabCorvenaAgent = nullptr;
  TPageControl<QLabel> lAgentAddress{FAgentPage};
  TPageEdit eAgentAddress{FAgentPage};
  TPageControl<QLabel> lAgentPort{FAgentPage};
  TPageEdit eAgentPort{FAgentPage};

  // Page 2: database connection
  QWidget* tabFireBirdConnect = nullptr;
  TPageControl<QLabel> lPathDB{FDatabasePage};
  TPageEdit ePathDB{FDatabasePage};
  TPageControl<QPushButton> btPathDB{FDatabasePage};
  TPageControl<QLabel> lProtocolBD{FDatabasePage};
  TPageEdit eProtocolBD{FDatabasePage};
  TPageControl<QLabel> lServerDB{FDatabasePage};
  TPageEdit eServerDB{FDatabasePage};
  TPageControl<QLabel> lPortBD{FDatabasePage};
  TPageEdit ePortBD{FDatabasePage};
  TPageControl<QLabel> lCharacterBD{FDatabasePage};
  TPageEdit eCharacterBD{FDatabasePage};
  TPageControl<QLabel> lPageSizeBD{FDatabasePage};
  TPageEdit ePageSizeBD{FDatabasePage};
  TPageControl<QLabel> lUserNameBD{FDatabasePage};
  TPageEdit eUserNameBD{FDatabasePage};
  TPageControl<QLabel> lPswBD{FDatabasePage};
  TPageEdit ePswBD{FDatabasePage};
  TPageControl<QWidget> pVendorLibx32{FDatabasePage};
  TPageControl<QLabel> lVendorLibx32{FDatabasePage};
  TPageEdit eVendorLibx32{FDatabasePage};
  TPageControl<QPushButton> btVendorLibx32{FDatabasePage};
  TPageControl<QWidget> pVendorLibx64{FDatabasePage};
  TPageControl<QLabel> lVendorLibx64{FDatabasePage};
  TPageEdit eVendorLibx64{FDatabasePage};
  TPageControl<QPushButton> btVendorLibx64{FDatabasePage};

  // Page 3: local storage (its label is hidden, so the page is never shown)
  QWidget* tabLocalStorage = nullptr;
  TPageControl<QGroupBox> GroupBox3{FStoragePage};
  TPageControl<QLabel> Label1{FStoragePage};
  TPageEdit eDBPhoto{FStoragePage};
  TPageControl<QPushButton> btRefreshDBPhoto{FStoragePage};
  TPageControl<QLabel> Label2{FStoragePage};
  TPageEdit eLSPhoto{FStoragePage};
  TPageControl<QPushButton> btRefreshLSPhoto{FStoragePage};
  TPageControl<QPushButton> LS2DB{FStoragePage};
  TPageControl<QPushButton> DB2LS{FStoragePage};
  TPageControl<QLabel> LS2FSProgress{FStoragePage};
  TPageControl<QPlainTextEdit> Memo1{FStoragePage};

  // The file-open dialog of the three browse buttons.
  TOpenDialog fOpen;

 private:
  // Layout.cpp: the window with page 0; each later page is made by its own
  // builder when first needed.
  void BuildLayout();
  void BuildAgentPage();
  void BuildDatabasePage();
  void BuildStoragePage();
  // Navigation.cpp: makes page index (a no-op once made, and for page 0)
  // before it is shown; a page made while already shown shows its controls.
  void MakePage(int index);

  // Wiring.cpp: calls the next six, once, from the constructor.
  void WireHandlers();
  void ConnectNavigation();       // Navigation.cpp
  void ConnectSaving();           // Saving.cpp
  void ConnectAccessMode();       // AccessMode.cpp
  void ConnectServiceCommands();  // ServiceCommands.cpp
  void ConnectDebugLog();         // DebugLogSwitch.cpp
  void ConnectAutoconfig();       // Autoconfig.cpp
  // Called by the builders of the pages they serve, which may run after the
  // constructor.
  void ConnectSettingsFile();  // SettingsFile.cpp, page 2's file pickers
  void ConnectPhotoPage();     // PhotoTransfer.cpp, page 3

  std::vector<std::string> FArguments;
  bool FUnattendedRunDone = false;
};

// The one main window, set by CreateMainForm; nullptr before and after.
extern TmainForm* mainForm;

// True when one of the arguments (without the program's own name) is
// exactly "/autoconfig".
bool IsAutoconfigRequested(const std::vector<std::string>& arguments);

// Creates the window, stores it in mainForm and runs FormCreate through the
// handler guard. The caller owns the window.
TmainForm* CreateMainForm(std::vector<std::string> arguments);
