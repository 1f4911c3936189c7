// resource.h - numbers of Scoutra's dialog templates, controls and texts
// (resources/finder/*.rc).
#ifndef FINDER_RESOURCE_H
#define FINDER_RESOURCE_H

namespace finder {

// Icon and dialog templates.
inline constexpr int IDR_MAINFRAME = 100;
inline constexpr int IDD_DEVICE_LIST = 101;
inline constexpr int IDD_REBOOT = 103;
inline constexpr int IDD_DEVICE_INFO = 104;
inline constexpr int IDD_IP_SETTINGS = 105;

// Controls of the main window (101).
inline constexpr int IDC_OPEN_WEB = 1000;
inline constexpr int IDC_CONFIGURE_IP = 1001;
inline constexpr int IDC_REFRESH = 1002;
inline constexpr int IDC_REBOOT_DEVICE = 1003;
inline constexpr int IDC_DEVICE_INFO = 1004;
inline constexpr int IDC_DEVICE_LIST = 1006;
inline constexpr int IDC_IP_VIEW = 1021;
inline constexpr int IDC_TASKS_GROUP = 1031;
inline constexpr int IDC_LIST_TITLE = 1032;
inline constexpr int IDC_IP_VIEW_GROUP = 1033;

// Controls of the IP settings dialog (105).
inline constexpr int IDC_GATEWAY_LABEL = 1005;
inline constexpr int IDC_IP_ADDRESS = 1007;
inline constexpr int IDC_SUBNET_MASK = 1008;
inline constexpr int IDC_GATEWAY = 1009;
inline constexpr int IDC_IP_PASSWORD = 1010;
inline constexpr int IDC_PRODUCT = 1011;
inline constexpr int IDC_MAC = 1012;
// Templates 103 and 105 both use this number and each dialog binds it to its own m_statusText, so
// a change has to reach both.
inline constexpr int IDC_STATUS = 1013;  // also in the reboot dialog
// DDX_Radio gets this number as the start of the radio group, so the DHCP button must come before
// the manual one: their positions 0 and 1 are the values of m_manualMode.
inline constexpr int IDC_DHCP_MODE = 1017;
inline constexpr int IDC_MANUAL_MODE = 1018;
inline constexpr int IDC_EXPLANATION = 1024;
inline constexpr int IDC_PRODUCT_LABEL = 1025;
inline constexpr int IDC_MAC_LABEL = 1026;
inline constexpr int IDC_IP_LABEL = 1027;
inline constexpr int IDC_MASK_LABEL = 1028;
inline constexpr int IDC_IP_USER = 1029;
inline constexpr int IDC_IP_PASSWORD_LABEL = 1030;

// Controls of the reboot dialog (103).
inline constexpr int IDC_REBOOT_PASSWORD = 1014;
inline constexpr int IDC_REBOOT_NAME = 1015;
inline constexpr int IDC_REBOOT_MAC = 1016;
// Starts the reboot inside dialog 103; the main window's button that leads to a reboot is
// IDC_REBOOT_DEVICE.
inline constexpr int IDC_REBOOT = 1020;
// The reboot dialog fills this label and IDC_REBOOT_USER through DDX_Text, so a new text shows
// only after UpdateData(false).
inline constexpr int IDC_REBOOT_PASSWORD_LABEL = 1022;
inline constexpr int IDC_REBOOT_USER = 1023;

// Controls of the device information dialog (104).
inline constexpr int IDC_DETAILS = 1019;
// The highest control number here. 1000 to 1034 are all taken, so a new control can start at 1035.
inline constexpr int IDC_DETAILS_GROUP = 1034;

// Texts of the string tables.
inline constexpr int IDS_SEARCHING = 10005;
inline constexpr int IDS_COL_IP = 10006;
inline constexpr int IDS_COL_MAC = 10007;
inline constexpr int IDS_COL_HOST = 10008;
inline constexpr int IDS_COL_PRODUCT = 10009;
inline constexpr int IDS_NO_DEVICES = 10010;
inline constexpr int IDS_NO_DEVICE_SELECTED = 10017;
inline constexpr int IDS_IP_VIEW_FORMAT = 10018;
inline constexpr int IDS_DEFAULT_PASSWORD = 10033;
// Shown at start when the settings file cannot be used (%s: what is wrong).
inline constexpr int IDS_SETTINGS_ERROR = 10090;
// The last row of a full device list (app::kMaxListRows).
inline constexpr int IDS_LIST_FULL = 10091;
inline constexpr int IDS_REBOOT_USER = 10034;
// Takes the error code as an int, then the message as a string.
inline constexpr int IDS_DEVICE_ERROR = 10036;
inline constexpr int IDS_STATUS_REBOOTING = 10043;
inline constexpr int IDS_REBOOT_NAME = 10044;
// Takes the six MAC address bytes, each as an unsigned int.
inline constexpr int IDS_REBOOT_MAC = 10046;
// Takes 18 arguments: those of text 10018, with hardware type, hardware revision and firmware
// inserted after the domain.
inline constexpr int IDS_DEVICE_INFO_FORMAT = 10047;
inline constexpr int IDS_STATUS_TIMEOUT = 10048;
// Shown by both dialogs when WaitForDevice returns true; text 10048 stands for false.
inline constexpr int IDS_STATUS_READY = 10049;
inline constexpr int IDS_REBOOT_PASSWORD_LABEL = 10050;
inline constexpr int IDS_REBOOT_BUTTON = 10051;
inline constexpr int IDS_REBOOT_CAPTION = 10052;
inline constexpr int IDS_REBOOT_CLOSE = 10053;
inline constexpr int IDS_OPEN_WEB = 10054;
inline constexpr int IDS_CONFIGURE_IP = 10055;
inline constexpr int IDS_DEVICE_INFO = 10056;
inline constexpr int IDS_REBOOT_DEVICE = 10057;
inline constexpr int IDS_REFRESH = 10058;
inline constexpr int IDS_IP_VIEW_GROUP = 10059;
inline constexpr int IDS_LIST_TITLE = 10060;
inline constexpr int IDS_CLOSE = 10061;
inline constexpr int IDS_TASKS = 10062;
inline constexpr int IDS_INFO_CAPTION = 10066;
inline constexpr int IDS_INFO_GROUP = 10067;
inline constexpr int IDS_IP_CAPTION = 10070;
inline constexpr int IDS_IP_EXPLANATION = 10071;
inline constexpr int IDS_PRODUCT_LABEL = 10072;
inline constexpr int IDS_MAC_LABEL = 10074;
inline constexpr int IDS_DHCP_MODE = 10076;
inline constexpr int IDS_MANUAL_MODE = 10077;
inline constexpr int IDS_IP_LABEL = 10078;
inline constexpr int IDS_MASK_LABEL = 10079;
inline constexpr int IDS_GATEWAY_LABEL = 10080;
inline constexpr int IDS_PASSWORD_LABEL = 10081;
inline constexpr int IDS_APPLY = 10082;
inline constexpr int IDS_CANCEL = 10083;
inline constexpr int IDS_IP_USER = 10085;
// Appended directly to text 10036 for error code -2, so any separator between the two must be in
// the texts themselves.
inline constexpr int IDS_POWER_CYCLE_ADVICE = 10086;

}  // namespace finder

#endif  // FINDER_RESOURCE_H
