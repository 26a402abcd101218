/*
 * Supplies the fixed texts for REST requests and the JSON members of their replies, for the
 * command lines and input files of child processes, and for file names on disk. The values differ
 * in form: some are one argument, some hold several options parted by blanks, some are pieces of
 * shell syntax, others are regular expressions or a wildcard, so each must reach a consumer that
 * reads its form. Several values occur under two names or inside a longer value, and no definition
 * ties such texts together, so they have to be changed together.
 */
#pragma once
// The constant strings the source files of kavo share: namespace names, REST
// operation words and URIs, Redfish member names, update-result names,
// installation parameters, the deployment engine's files, switches and
// input-file keys, verification command words and offline archive names.
// They are compared with texts from the controller and from child processes,
// so every value is exact, byte for byte.
//
// Each constant has internal linkage: every source file holds its own copy,
// built by its own static initialisation, so no initialiser ever reads another
// file's copy before it is built.
#include "RedfishNames.h"

#include <QString>

// ---- Core: masking, AES key file, install folder, generation and product name patterns.
static const QString AESKEY_FILE = QStringLiteral("//kavo_aes");
static const QString HIGHSECURITYMODE_CREDENTIALS = QStringLiteral("highsecurity_mode_credentials");
static const QString HIGHSECURITYMODE_SESSIONID = QStringLiteral("highsecurity_mode_sessionid");
// The closing slash is part of the value, so a relative name can be appended directly.
static const QString KAVO_INSTALL_PATH = QStringLiteral("/opt/kavo/");
// The mask has one fixed length, so a masked text does not show how long the hidden one was.
static const QString REPLACINGSTRING = QStringLiteral("<********>");
// Group 1 is the whole match: "Vrel", optional white space and at least one digit. "Vrel10" and
// "Vrel 10" both fit and keep their spacing in the capture, so two captures can differ by the
// blank alone.
static const QString REGEX_SYSTEM_GENERATION = QStringLiteral("(Vrel\\s*\\d+)");
// The blanks after the colon are taken before the group, so "Product Name:   Abc 10" captures "Abc
// 10". Blanks at the end of the line stay in the capture, and a line with nothing but blanks after
// the colon still matches, with a single blank captured.
static const QString REGEX_PRODUCT_NAME = QStringLiteral("Product Name: *(.+)");

// ---- Default documents of the tool's namespaces.
static const QString ZORBKAVO_JSON = QStringLiteral("../schemas/KAVO.json");
// Relative, like the path above: opened as it stands, it resolves against the working directory of
// the process, not against the folder of the executable.
static const QString ZORBKAVO_TASKSETTINGS_JSON = QStringLiteral("../schemas/KAVOTasksettings.json");

// ---- Operation words of the REST requests carried by the controller channel.
static const QString RESTPOST = QStringLiteral("rawpost");
// The words of this group recur with the same values under REST_POST, REST_GET and their
// neighbours further down; a changed word has to be changed in both sets.
static const QString RESTGET = QStringLiteral("rawget");
static const QString RESTPATCH = QStringLiteral("rawpatch");
static const QString RESTDELETE = QStringLiteral("rawdelete");
static const QString RESTPUT = QStringLiteral("rawput");
static const QString RESTDOWNLOADCOMP = QStringLiteral("downloadcomp");
static const QString RESTSKERRY = QStringLiteral("zorbskerry");
// Group 1 is the digit 4 or 5, group 2 the version: "Vantor 5 version 2.44" gives 5 and 2.44. Two
// digits must follow the point, so 2.4 does not match, while 2.445 yields 2.44 because the end is
// not anchored.
static const QString REGEX_REDFISH_VANTOR_VERSION = QStringLiteral("Vantor ([45]) version ([0-9]+\\.[0-9][0-9])");

// ---- Controller interface: namespace names, URIs, REST operation names, document member names.
static const QString ZORBTOOLS_NS = QStringLiteral("ZORBKAVO");
static const QString ZORBTOOLS_SETTINGS_NS = QStringLiteral("Settings");
static const QString ZORBTOOLS_DEPLOY_RESULTS_NS = QStringLiteral("DeployResults");
static const QString ZORBTOOLS_SYSTEM_INVENTORY_NS = QStringLiteral("SystemInventory");
static const QString OS_SETTINGS_NS = QStringLiteral("ZorbServerSettings");
// Lower case throughout, unlike the name above. The == of QString minds letter case, so a name
// spelled otherwise by the other side is equal only in a case-insensitive comparison.
static const QString OS_FWSETTINGS_NS = QStringLiteral("firmwaredriverbaselinesettings");
static const QString OS_HALYARDTASKSETTINGS_NS = QStringLiteral("halyardtasksettings");
static const QString ZORBTOOLS_TASKSETTINGS_NS = QStringLiteral("tasksettings");
static const QString VANTOR_TASK_QUEUE = QStringLiteral("updatetaskqueue");
// In Redfish, $expand=. asks for the linked members in full within the collection's reply, which
// saves a request for each of them. On a shell command line the text needs single quotes, or the
// shell puts a variable's value in place of $expand.
static const QString EXPANDED_VANTOR_TASK_QUEUE_QUERY = QStringLiteral("/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.");
static const QString EXPANDED_VANTOR_COMPONENT_QUEUE_QUERY = QStringLiteral("/redfish/v1/UpdateService/ComponentRepository/?$expand=.");
static const QString SECURITY_SERVICE_STATE = QStringLiteral("SecurityState");
static const QString SECURITY_SERVICE_STATE_HIGHSECURITY = QStringLiteral("HighSecurity");
static const QString SECURITY_SERVICE_STATE_SUITEB = QStringLiteral("SuiteB");
static const QString SECURITY_SERVICE_STATE_FIPS = QStringLiteral("FIPS");
static const QString STAGING_DIRECTORY_NAME = QStringLiteral("stagingdirectory");
static const QString ZORBBLOBEXENAME = QStringLiteral("zorbblob");
static const QString ZORBREST_LOG_FILE_LOCATION_LINUX = QStringLiteral("/opt/kavo/rest/usr/sbin/");
// Spells out the folder of ZORBREST_LOG_FILE_LOCATION_LINUX again, so moving that folder means
// editing both literals.
static const QString REST_BINARY_LOCATION_LINUX = QStringLiteral("/opt/kavo/rest/usr/sbin/vantorrest");
static const QString REST_POST = QStringLiteral("rawpost");
static const QString REST_GET = QStringLiteral("rawget");
static const QString REST_PATCH = QStringLiteral("rawpatch");
static const QString REST_DELETE = QStringLiteral("rawdelete");
static const QString REST_PUT = QStringLiteral("rawput");
static const QString REST_ZORBSKERRY = QStringLiteral("zorbskerry");
static const QString REST_DOWNLOADCOMP = QStringLiteral("downloadcomp");
static const QString REST_OUTDIR = QStringLiteral("--outdir");
static const QString REST_COMMAND_ARG = QStringLiteral("-e");
static const QString REST_COMMAND_ARG_BINFILE = QStringLiteral("--binfile");
static const QString PAYLOAD_ARG = QStringLiteral("-f");
static const QString PAYLOAD_FILENAME = QStringLiteral("JsonPayload");
// Switch and value are separate texts: they make two entries of an argument list, and need a blank
// between them when joined into one command line.
static const QString CONTENT_ARG = QStringLiteral("-c");
static const QString CONTENT_TYPE_VALUE = QStringLiteral("application/json");
static const QString REGISTRY_EN = QStringLiteral("../schemas/KAVORegistryEN_Redfish.json");
static const QString REGISTRY_SEQUENCE = QStringLiteral("../schemas/KAVORegisterSequence.json");
static const QString ZORBTOOLS_URI_END_LEGACY = QStringLiteral("/zorbkavo");
// The Redfish ending closes with a slash and the legacy one does not, so an endsWith() test with
// the one fails on a URI of the other form: ".../zorbkavo/" does not end with "/zorbkavo".
static const QString ZORBTOOLS_URI_END_REDFISH = QStringLiteral("/zorbkavo/");
static const QString OS_SETTINGS_URI_END_LEGACY = QStringLiteral("/zorbserversettings");
static const QString OS_SETTINGS_URI_END_REDFISH = QStringLiteral("/zorbserversettings/");
// This value and the next equal the two legacy endings above, without the closing slash.
static const QString ZORBTOOLS_URI_END = QStringLiteral("/zorbkavo");
static const QString OS_SETTINGS_URI_END = QStringLiteral("/zorbserversettings");
// The blanks on both sides let the text be joined between other words of a command line; as a URI
// or a single argument it has to be trimmed first.
static const QString REST_URI = QStringLiteral(" /rest/v1 ");
static const QString PROVIDER_URI = QStringLiteral("/rest/v1/Providers");
static const QString MANAGER_URI = QStringLiteral("/rest/v1/Managers");
static const QString SYSTEMS_URI = QStringLiteral("/rest/v1/Systems");
// The version 2.4.0 is written into this path and the five after it. A move to another version has
// to touch all six, or registry and schemas would be requested in different versions.
static const QString ZORBTOOLS_REGISTRY_PATH_EN = QStringLiteral("/rest/v1/registrystore/registries/en/kavoreg.2.4.0");
static const QString ZORBTOOLS_REGISTRY_PATH_JP = QStringLiteral("/rest/v1/registrystore/registries/jp/kavoreg.2.4.0");
static const QString ZORBTOOLS_SCHEMA_ZORBTOOLS_NS = QStringLiteral("/rest/v1/schemastore/en/kavo.2.4.0");
static const QString ZORBTOOLS_SCHEMA_ZORBTOOLS_SETTINGS_NS = QStringLiteral("/rest/v1/schemastore/en/kavosettings.2.4.0");
static const QString ZORBTOOLS_SCHEMA_ZORBTOOLS_DEPLOYRESULTS_NS = QStringLiteral("/rest/v1/schemastore/en/kavodeployresults.2.4.0");
static const QString ZORBTOOLS_SCHEMA_ZORBTOOLS_INVENTORYRESULTS_NS = QStringLiteral("/rest/v1/schemastore/en/kavosysteminventory.2.4.0");
// Letter case differs from the expanded URI below ("updateService" against "UpdateService"), so
// neither text is a prefix of the other in a case-sensitive comparison.
static const QString UPDATETASKQUEUE_URI = QStringLiteral("/redfish/v1/updateService/updatetaskqueue/");
// Same value as EXPANDED_VANTOR_TASK_QUEUE_QUERY, and the next one equals
// EXPANDED_VANTOR_COMPONENT_QUEUE_QUERY; each pair is to be edited together.
static const QString EXPANDED_UPDATETASKQUEUE_URI = QStringLiteral("/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.");
static const QString EXPANDED_COMPONENTQUEUE_URI = QStringLiteral("/redfish/v1/UpdateService/ComponentRepository/?$expand=.");
static const QString SECURITY_SERVICE_URI = QStringLiteral("/redfish/v1/Managers/1/SecurityService/");
static const QString SESSIONS_URI = QStringLiteral("/redfish/v1/Sessions/");
static const QString LINKS_TAG = QStringLiteral("links");
static const QString VIRTUAL_MEDIA = QStringLiteral("VirtualMedia");
static const QString MEDIA_TYPES = QStringLiteral("MediaTypes");
static const QString MEDIA_INSERTED = QStringLiteral("Inserted");
static const QString MEMBER_TAG = QStringLiteral("Member");
// In Redfish a collection lists its resources in this array, each entry being an object whose
// "@odata.id" holds the resource's URI.
static const QString MEMBERS_TAG = QStringLiteral("Members");
static const QString RESOURCES_TAG = QStringLiteral("Resources");
static const QString HREF_TAG = QStringLiteral("href");
static const QString TYPE_TAG = QStringLiteral("Type");
static const QString FIRMWARE_TAG = QStringLiteral("Firmware");
static const QString CURRENT_TAG = QStringLiteral("Current");
static const QString VERSIONSTRING_TAG = QStringLiteral("VersionString");
static const QString FIRMWARE_VERSION_TAG = QStringLiteral("FirmwareVersion");
static const QString REGSEQ_TAG = QStringLiteral("RegisterSequence");
static const QString TRUSTEDMODULES_TAG = QStringLiteral("TrustedModules");
static const QString OEM_TAG = QStringLiteral("Oem");
static const QString STATUS_TAG = QStringLiteral("Status");
static const QString TPM_STATE_TAG = QStringLiteral("State");
static const QString PRESENT_AND_ENABLED = QStringLiteral("PresentEnabled");
// "PresentEnabled" ends with this word, so only a comparison of the whole text tells the two
// states apart; contains() would accept both.
static const QString TPM_STATE_ENABLED = QStringLiteral("Enabled");
static const QString ODATA_ID = QStringLiteral("@odata.id");
static const QString ODATA_TYPE = QStringLiteral("@odata.type");
static const QString ODATA_CONTEXT = QStringLiteral("@odata.context");
// Redfish puts an array of message objects under this annotation. Each names its message by the
// MessageId below, in the form registry, major, minor and key, as in "Base.1.0.Success", so the
// bare key is the text after the last dot.
static const QString MSG_EXTENSION_INFO = QStringLiteral("@Message.ExtendedInfo");
static const QString MSGID = QStringLiteral("MessageId");
// Has the groups of REGEX_REDFISH_VANTOR_VERSION, but the number follows "v" directly: "Vantor 4
// v2.60" gives 4 and 2.60, while "Vantor 4 version 2.60" fails at the letter after the v. Neither
// pattern can stand in for the other.
static const QString REGEX_VANTOR_VERSION = QStringLiteral("Vantor ([45]) v([0-9]+\\.[0-9][0-9])");
static const QString TOVI_FILE_CACHE_ENTRY_ZORBKAVO_NAME_SPACE_REF = QStringLiteral("zorbkavoNSRef");
static const QString TOVI_FILE_CACHE_ENTRY_HALYARD_NAME_SPACE_REF = QStringLiteral("halyardNSRef");
static const QString TOVI_FILE_CACHE_ENTRY_ZORBKAVO_PROVIDER_URL = QStringLiteral("zorbkavoProviderURL");
static const QString TOVI_FILE_CACHE_ENTRY_VANTOR_FW_VERSION = QStringLiteral("VantorFWVersion");
static const QString TOVI_FILE_CACHE_ENTRY_VANTOR_TYPE = QStringLiteral("VantorType");
static const QString TOVI_FILE_CACHE_ENTRY_ZORBKAVO_PROVIDER_TYPE = QStringLiteral("zorbkavoProviderType");
static const QString ZORBREST_BINARY_FILE = QStringLiteral("../rest/vantorrest.exe");
// The standard Redfish count of a collection's members (the task queue's item
// count); the simulator writes the same definition.
static const QString MEMBERS_ODATA_COUNT = QString::fromLatin1(RedfishNames::kMembersOdataCount);

// ---- Result names of a controller update task item (name and value differ in several rows).
static const QString UpdateFailed = QStringLiteral("UpdateFailed");
static const QString UpdateSuccess = QStringLiteral("SuccessFeedback");
// A prefix of "SuccessFeedback" above: a startsWith() or contains() test for this word hits both
// results, so compare whole texts or try the longer one first.
static const QString UpdateSuccessOnly = QStringLiteral("Success");
static const QString UpdateRebootRequired = QStringLiteral("SystemResetRequired");
static const QString UpdateDeviceResetRequired = QStringLiteral("DeviceResetRequired");
static const QString UpToDate = QStringLiteral("AlreadyUpToDate");
static const QString UpdateRepositoryUnavailable = QStringLiteral("UpdateRepositoryUnavailable");
static const QString UpdateNotApplicable = QStringLiteral("UpdateNotApplicable");
static const QString UpdateBadParameter = QStringLiteral("UpdateBadParameter");
static const QString UpdateInvalidOS = QStringLiteral("UpdateInvalidOS");
static const QString UpdateInvalidFile = QStringLiteral("UpdateInvalidFile");
// Both "SystemResetRequired" and "DeviceResetRequired" end with this text, so a search for it
// inside a longer message finds all three results; the longer names have to be tried first.
static const QString UpdateResetRequired = QStringLiteral("ResetRequired");
static const QString UpdateCancelled = QStringLiteral("UpdateCancelled");
static const QString UpdateAlreadyInProgress = QStringLiteral("UpdateAlreadyInProgress");
static const QString UpdateDependencyFailure = QStringLiteral("UpdateDependencyFailure");
static const QString UpdateInternalError = QStringLiteral("InternalError");
static const QString FWFlashTPMOverrideEnabled = QStringLiteral("FWFlashTPMOverrideEnabled");

// ---- Parameters and files of host installation of a component.
static const QString gFwRPMExecParams = QStringLiteral("-Uvh --noscripts --nodeps --replacefiles --replacepkgs --oldpackage");
// Lacks the --noscripts of the firmware set above, so the package's own install scripts run here.
// --oldpackage lets rpm go back to a lower version and --replacepkgs lets it install a version
// already present. The options have to be split at the blanks before they go into an argument
// list.
static const QString gSwRPMExecParams = QStringLiteral("-Uvh --nodeps --replacefiles --replacepkgs --oldpackage");
static const QString gzorbsetupParams = QStringLiteral("-s");
static const QString gwindowsCompParams = QStringLiteral("/s");
// Begins after the program word, unlike validateVIBCommand below, which names esxcli itself.
static const QString gSwZIPExecParams = QStringLiteral("software vib install");
static const QString gFwZIPExecParams = QStringLiteral("-s -f");
// Ends with the switch that takes the depot, so a blank and the depot's location have to follow.
static const QString validateVIBCommand = QStringLiteral("esxcli software sources vib list -d");
static const QString OMBRA_LOG_FILE = QStringLiteral("/var/ombra/Component.log");
static const QString OMBRA_LOG_DIR = QStringLiteral("/var/ombra");
// Lies in OMBRA_LOG_DIR, whose path is written out again here and in OMBRA_LOG_FILE; all three
// change together.
static const QString RPM_REBOOT_REQUIRED_FLAG = QStringLiteral("/var/ombra/zorbe-rpm-reboot-required");
static const QString RPM_EXECUTE_SHELL_SCRIPT = QStringLiteral("rpmselfupdate.sh");
static const QString CONSOLE_OUTPUT_LOG = QStringLiteral("consolelog.log");
static const QString LOG_ENTRY_TAG = QStringLiteral("\n=============== Kavo Tool Installation Log ===============\n");
// The line breaks at both ends keep the mark on a line of its own, whether or not the log text
// before it ended with one.
static const QString LOG_END_TAG = QStringLiteral("\n==================================================================\n");
static const QString NO_LOG_TAG = QStringLiteral("\nError: Update log is not generated by component.\n");

// ---- Redirection.
static const QString DEV_NULL_REDIRECT = QStringLiteral("/dev/null");
// Sends the error output to where standard output goes at that moment, so it has to come after a
// redirection of standard output: "> /dev/null 2>&1" silences both, the reverse order only
// standard output. It works only through a shell; a program started directly receives it as a
// plain argument.
static const QString REDIRECT_STANDARD_OUT = QStringLiteral("2>&1");

// ---- Command words of digest and package-signature checks and of key import.
static const QString SHA512SUM = QStringLiteral("sha512sum -c");
static const QString SHA_EXT = QStringLiteral(".sha512");
static const QString TOUCH_OPTIONS = QStringLiteral("--touch");
static const QString ZORBMIREL = QStringLiteral("zorbmirel");
// Contained in "zorbmirel", so a contains() test for this word also accepts the longer name.
static const QString MIREL = QStringLiteral("mirel");
static const QString FENNIC = QStringLiteral("fennic");
static const QString RPM_COMMAND = QStringLiteral("rpm");
static const QString IMPORT_OPTION = QStringLiteral("--import");
static const QString TAR_COMMAND = QStringLiteral("tar");
// The f comes last because tar takes the next argument as the archive's name.
static const QString TAR_OPTIONS = QStringLiteral("-xvf");
static const QString CHECKSIG = QStringLiteral("--checksig");
// With p, rpm reads a package file; the -qi below asks about an installed package by its name
// instead.
static const QString QPI = QStringLiteral("-qpi");
static const QString QI = QStringLiteral("-qi");
static const QString QA = QStringLiteral("-qa");
static const QString Q = QStringLiteral("-q");
// The pipe needs a shell, and the pattern for grep has to follow after a blank.
static const QString QA_GREP = QStringLiteral("-qa | grep");
// Goes behind a complete command in a shell. The exit status of the pipeline is by default that of
// grep: 1 when no line holds the word, whatever the first command returned.
static const QString GREP_SIGNATURE = QStringLiteral("| grep -i signature");
static const QString GPG_KEY_FILE = QStringLiteral(".GPGimportkeys");
// rpm keeps each imported public key as a package of this name, so a package query for it lists
// the keys.
static const QString GPG_GPGKEY = QStringLiteral("gpg-pubkey");
// Group 1 is the package file. The look-ahead before each character stops the match from stepping
// onto "NOT OK": "a.rpm: digests signatures OK" matches, "a.rpm: digests SIGNATURES NOT OK" does
// not. [\s\S] also takes line breaks, so the text between the colon and the final OK may span
// lines.
static const QString RPM_CHECKSIG_REGEX = QStringLiteral("^(.*\\.rpm):((?!NOT OK)[\\s\\S])*OK$");

// ---- File names, switches and input-file keys of the deployment engine.
static const QString ZORBMIRELBINARY = QStringLiteral("zorbmirel_bin_x64");
// This name, like the two other DEBRANDED ones below, is the tail of its branded partner, so only
// a whole-name comparison separates them.
static const QString ZORBMIRELBINARY_DEBRANDED = QStringLiteral("mirel_bin_x64");
static const QString GATHERLOGS_SCRIPT = QStringLiteral("gatherlogs.sh");
static const QString BRISELNAME = QStringLiteral("brisel");
static const QString ZORBMIRELDROPTABLE = QStringLiteral("zorbmirel_drop_table_x64");
static const QString ZORBMIRELMIGRATION = QStringLiteral("zorbmirel_migration_x64");
static const QString ZORBMIRELDROPTABLE_DEBRANDED = QStringLiteral("mirel_drop_table_x64");
static const QString ZORBMIRELMIGRATION_DEBRANDED = QStringLiteral("mirel_migration_x64");
static const QString BRISELDLLNAME = QStringLiteral("libbrisel64.so");
// A file wildcard, not a regular expression, in which the leading star would be an error. It fits
// names with either prefix, such as "zorbmirel_b12.txt" and "mirel_b12.txt".
static const QString ZORBMIRELBUILDFILENAME = QStringLiteral("*mirel*_b*.txt");
static const QString ZORBMIREL_INPUT_FILE = QStringLiteral("-inputfile");
// Begins with the whole of "-inputfile", so a prefix test has to try this switch first.
static const QString ZORBMIREL_INPUT_FILE_ENC = QStringLiteral("-inputfileenc");
static const QString ZORBMIREL_IGNORE_WARN = QStringLiteral("-ignore_warnings");
static const QString ZORBMIREL_OPTIONAL_SNMP = QStringLiteral("-use_snmp");
static const QString ZORBMIREL_BINARY_SILENT = QStringLiteral("-s");
static const QString ZORBMIREL_VERSION = QStringLiteral("-v");
static const QString ZORBMIREL_OVERRIDE_DB = QStringLiteral("-overridedb");
static const QString ZORBMIREL_TPMBYPASS = QStringLiteral("-tpmbypass");
static const QString ZORBMIREL_IGNORETPM = QStringLiteral("-ignore_tpm");
// Ends with "=" and needs its value appended, as do the two REBOOT texts further down; the
// settings ending in YES are complete.
static const QString ZORBMIREL_USE_LOC = QStringLiteral("SOURCEPATH=");
static const QString ZORBMIREL_INSTALL_REP = QStringLiteral("INSTALLED_REPORT=YES");
static const QString ZORBMIREL_COMBINED_REP = QStringLiteral("COMBINED_REPORT=YES");
static const QString ZORBMIREL_SILENT = QStringLiteral("SILENT=YES");
static const QString ZORBMIREL_REWRITE = QStringLiteral("REWRITE=YES");
static const QString ZORBMIREL_DOWNGRADE = QStringLiteral("DOWNGRADE=YES");
static const QString ZORBMIREL_FORCE_FW = QStringLiteral("FORCEROM=YES");
static const QString ZORBMIREL_FORCE_SW = QStringLiteral("FORCESOFTWARE=YES");
static const QString ZORBMIREL_FORCE_ALL = QStringLiteral("FORCEALL=YES");
static const QString ZORBMIREL_OPTIONAL_WMI = QStringLiteral("USEWMI=YES");
static const QString ZORBMIREL_OPTIONAL_BRUME = QStringLiteral("USEBRUME=YES");
static const QString ZORBMIREL_OPTIONAL_NOMGMT = QStringLiteral("NOMGMT=YES");
static const QString ZORBMIREL_REBOOT_ALWAYS = QStringLiteral("REBOOTALLOWED=YES");
static const QString ZORBMIREL_REBOOT_MSG = QStringLiteral("REBOOTMESSAGE=");
static const QString ZORBMIREL_REBOOT_DELAY = QStringLiteral("REBOOTDELAY=");
// Neither this mark nor the lines after it carry a line break, so whoever writes the input file
// has to add one after each.
static const QString MIREL_INPUTFILE_SECTION_TARGETS = QStringLiteral("[TARGETS]");
static const QString MIREL_INPUTFILE_HOST = QStringLiteral("HOST=localhost");
static const QString MIREL_INPUTFILE_USECURRENTCREDENTIAL = QStringLiteral("USECURRENTCREDENTIAL=YES");
static const QString MIREL_INPUTFILE_SECTION_END = QStringLiteral("[END]");
// A bare key, unlike HOST=localhost above: the "=" and the value are still to be added, here and
// for the password key.
static const QString MIREL_INPUTFILE_OPTION_VANTOR_USERNAME = QStringLiteral("VANTOR_USERNAME");
static const QString MIREL_INPUTFILE_OPTION_VANTOR_PASSWORD = QStringLiteral("VANTOR_PASSWORD");
static const QString ZORBMIREL_INPUT_FILENAME_STAGE = QStringLiteral("stageinputfile.txt");
static const QString ZORBMIREL_INPUT_FILENAME_DEPLOY = QStringLiteral("deployinputfile.txt");
// Stage, deploy and verify have different file names, so the three input files can lie in one
// folder without overwriting each other.
static const QString ZORBMIREL_INPUT_FILENAME_VERIFY = QStringLiteral("verifyinputfile.txt");
static const QString ZORBMIREL_DESC = QStringLiteral("Mirel Manager");
static const QString ZORBMIREL_TEMP_LOCATION_LINUX = QStringLiteral("/tmp/ZORBMIREL/localhost/");

// ---- Help.
static const QString HELP_FILE_NAME = QStringLiteral("../doc/OnDemandHelp.txt");

// ---- Export.
static const QString EXPORT_CONFIG_DEFAULT_FILE_NAME = QStringLiteral("KavoToolsConfiguration");
// Carries its extension, unlike the configuration name above.
static const QString EXPORT_SYSTEM_INVENTORY_FILE_NAME = QStringLiteral("ExportedSystemInventoryData.json");

// ---- The program's own name and verify switch.
static const QString ZORBKAVONAME = QStringLiteral("kavo");
static const QString ZORBKAVOVERIFY = QStringLiteral("-verify");

// ---- Archive names on an offline configuration medium.
static const QString REGEX_BIOS = QStringLiteral("(biosActuatorZIP[0-9]*)");
// Not anchored, and the digits are optional: "localStorageActuatorZIP2" is captured whole, and
// "localStorageActuatorZIP.sig" matches too, captured without ".sig". A signature file therefore
// has to be told apart before this pattern is used.
static const QString REGEX_STORAGE = QStringLiteral("(localStorageActuatorZIP[0-9]*)");
static const QString LOCALSTORAGE_ACTUATOR_ZIP = QStringLiteral("localStorageActuatorZIP");
static const QString BIOS_ACTUATOR_ZIP = QStringLiteral("biosActuatorZIP");
static const QString BIOS_ACTUATOR_ZIP_SIG = QStringLiteral("biosActuatorZIP.sig");
static const QString LOCALSTORAGE_ACTUATOR_ZIP_SIG = QStringLiteral("localStorageActuatorZIP.sig");
