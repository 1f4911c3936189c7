// resource.h - numbers of Setupra's templates, controls, texts and pictures
// (resources/wizard/*.rc).
#ifndef WIZARD_RESOURCE_H
#define WIZARD_RESOURCE_H

namespace wizard {

// Dialog templates.
constexpr int IDD_WELCOME = 106;
constexpr int IDD_DISCOVERY = 107;
constexpr int IDD_NETWORK_SETTINGS = 108;
// Each page passes its template number to the CWizardPage constructor together with its title and
// subtitle texts.
constexpr int IDD_SUMMARY = 110;
constexpr int IDD_SAVE_SETTINGS = 111;
constexpr int IDD_PASSWORD = 145;
constexpr int IDD_FINISH = 146;

// Pictures.
constexpr int IDB_HEADER = 129;
// Optional at run time: the sheet sets its watermark flags only when this picture loads.
constexpr int IDB_WATERMARK = 130;
// Set as the program's window icon in main, before the wizard starts.
constexpr int IDI_CHECK = 137;
// The sheet tries this one first, then lets IDB_HEADER replace it if that loads too.
constexpr int IDB_HEADER_SMALL = 141;

// Texts.
constexpr int IDS_WELCOME_TITLE = 3;
constexpr int IDS_WELCOME_SUBTITLE = 4;
constexpr int IDS_DISCOVERY_TITLE = 11;
constexpr int IDS_DISCOVERY_SUBTITLE = 12;
constexpr int IDS_SEARCHING = 14;
constexpr int IDS_COLUMN_IP = 15;
constexpr int IDS_COLUMN_MAC = 16;
constexpr int IDS_COLUMN_NAME = 17;
constexpr int IDS_COLUMN_PRODUCT = 18;
constexpr int IDS_NO_DEVICES = 19;
constexpr int IDS_NETWORK_TITLE = 20;
constexpr int IDS_NETWORK_SUBTITLE = 21;
constexpr int IDS_DETAIL_START = 22;
constexpr int IDS_SUMMARY_TITLE = 37;
constexpr int IDS_SUMMARY_SUBTITLE = 38;
constexpr int IDS_REPORT = 40;
constexpr int IDS_BY_DHCP = 41;
constexpr int IDS_SAVE_TITLE = 42;
constexpr int IDS_SAVE_SUBTITLE = 43;
constexpr int IDS_DEFAULT_PASSWORD = 45;
// Shown at start when the settings file cannot be used (%s: what is wrong).
constexpr int IDS_SETTINGS_ERROR = 60;
// The last row of a full device list (app::kMaxListRows).
constexpr int IDS_LIST_FULL = 61;
constexpr int IDS_PASSWORD_USER = 46;
constexpr int IDS_PASSWORD_LABEL = 47;
constexpr int IDS_ERROR_REPORT = 48;
constexpr int IDS_SAVE_FAILED = 50;
constexpr int IDS_SAVING_NETWORK = 51;
constexpr int IDS_FINISH_TITLE = 52;
constexpr int IDS_FINISH_SUBTITLE = 53;
constexpr int IDS_REBOOTING = 55;

// Controls.
constexpr int IDC_WELCOME_PICTURE = 1004;
constexpr int IDC_DEVICE_LIST = 1009;
constexpr int IDC_REFRESH = 1010;
constexpr int IDC_USE_DHCP = 1012;
constexpr int IDC_USE_STATIC = 1013;
constexpr int IDC_IP_ADDRESS = 1017;
constexpr int IDC_SUBNET_MASK = 1018;
constexpr int IDC_GATEWAY = 1019;
// Bound to m_report by DDX_Text, so the summary template must contain a control with this number.
constexpr int IDC_REPORT = 1038;
constexpr int IDC_PROGRESS = 1042;
constexpr int IDC_PASSWORD_USER = 1047;
constexpr int IDC_PASSWORD_LABEL = 1048;
constexpr int IDC_PASSWORD = 1049;
constexpr int IDC_DETAIL = 1050;
constexpr int IDC_STATUS = 1051;
// Bound to the finish page's own m_picture; the welcome page uses IDC_WELCOME_PICTURE for its
// separate member.
constexpr int IDC_FINISH_PICTURE = 1052;

}  // namespace wizard

#endif  // WIZARD_RESOURCE_H
