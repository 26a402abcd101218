#pragma once
// The program-wide result code. Executors return it from execute(), the REST
// adapter from every controller call, and the status writers turn it into the
// message IDs of the tool's own message registry. It is a plain 32-bit
// enumeration: values travel as integers and the numbers never change.
// 33 means success; the exit status is 0 for 33 or 0 and 1 for anything else.
#include <QString>

#include <cstdint>

enum RetCode : int32_t {
    // Codes without a message ID that several subsystems share.
    RC_OK = 0,                         // success of a call (exit status as for 33)
    RC_FAILURE = 1,                    // general failure
    RC_ENGINE_SUCCESS = 2,             // deployment engine results (its exit codes mapped)
    RC_ENGINE_SUCCESS_REBOOT_REQUIRED = 3,
    RC_ENGINE_UP_TO_DATE = 4,
    RC_ENGINE_GENERAL_FAILURE = 5,
    RC_ENGINE_BAD_PARAMETER = 6,
    RC_COMMAND_NOT_ALLOWED = 14,       // a command refused by its preconditions
    RC_INVALID_ARGUMENT_VALUE = 15,    // an argument value refused by the executor
    RC_HTTP_412 = 16,                  // same value as RC_STATE_CHANGED_IN_SERVER_SETTINGS
    RC_HTTP_500 = 17,
    RC_HTTP_204 = 19,                  // for a namespace read: the namespace does not exist
    RC_HTTP_400 = 20,                  // also: no further virtual-media connection allowed
    RC_HTTP_401 = 21,
    RC_NO_JSON_BODY = 22,              // a GET answered 200 without a JSON body
    RC_FIRMWARE_TOO_OLD = 24,          // controller firmware older than supported
    RC_NO_ACTION_TAKEN = 27,           // nothing done here: no repair made, or a run skipped by the update-mode gate
    RC_VIRTUAL_MEDIA_IN_USE = 28,      // busy: the connections are all taken, or the drive holds another's image
    RC_NO_VIRTUAL_MEDIA_PATH = 29,     // the virtual-media lookup was answered 400
    RC_HTTP_OTHER = 31,                // any other HTTP status
    RC_SELF_UPDATE_UNVERIFIED = 32,    // the signature check of the program's own package failed
    RC_HTTP_404 = 71,
    RC_VANTOR_QUEUED_UPDATE_EMPTY = 81,   // update mode: queued updates asked, queue empty
    RC_VANTOR_QUEUED_MODE_NOT_IN_USE = 82, // update mode: the queued mode is not in use
    RC_SCHEDULE_WINDOW_EXPIRED = 90,   // a queued item's schedule window is over
    RC_SCHEDULE_WINDOW_OPEN = 91,      // a queued item's schedule window is open
    RC_SCHEDULE_WINDOW_NOT_STARTED = 92, // a queued item's schedule window has not opened yet
    RC_VANTOR_QUEUED_ITEM_EXCEPTION = 93, // a queued item ended in state "Exception"
    RC_HTTP_415 = 96,
    RC_NO_ADDITIONAL_CODE = 109,       // "no additional code" for the status writers
    RC_CHANNEL_DRIVER_MISSING = 121,
    RC_ACCESS_DENIED = 122,

    // Codes with a message ID (convertRetCodeToMessageID).
    RC_COMPONENT_FAILED_TO_DEPLOY = 7,
    RC_STATE_CHANGED_IN_SERVER_SETTINGS = 16,
    RC_SUCCESS = 33,
    RC_CLEAR_STAGING_FAILED = 34,
    RC_INVALID_BASELINE_URI = 35,
    RC_INVALID_BASELINE_URI_DETAIL = 36,
    RC_INSUFFICIENT_DISK_SPACE = 37,
    RC_INSUFFICIENT_DISK_SPACE_DETAIL = 38,
    RC_VIRTUAL_MEDIA_MOUNTING_FAILED = 39,
    RC_VIRTUAL_MEDIA_BUSY = 40,
    RC_BASELINE_URI_IS_NOT_AN_FENNIC = 42,
    RC_BASELINE_URI_IS_NOT_AN_FENNIC_DETAIL = 43,
    RC_FILE_COPY_ERROR = 44,
    RC_ZORB_MIREL_EXECUTION_ERROR = 45,
    RC_ZORB_MIREL_INVENTORY_FAILED = 46,
    RC_ZORB_MIREL_DEPLOYMENT_FAILED = 47,
    RC_ZORB_MIREL_VERSION_MISMATCH = 48,
    RC_MIREL_RUNNING_INSTANCE_FOUND = 49,
    RC_STAGING_DIRECTORY_VALIDATION_FAILED = 50,
    RC_STAGING_DIRECTORY_VALIDATION_FAILED_DETAIL = 51,
    RC_STAGING_DIRECTORY_CREATION_FAILED = 52,
    RC_STAGING_DIRECTORY_CREATION_FAILED_DETAIL = 53,
    RC_STAGING_TIME_OUT_OCCURRED = 54,
    RC_REBOOT_ERROR = 55,
    RC_RECOVERY_STAGE_FAILED = 56,
    RC_RECOVERY_DEPLOY_FAILED = 57,
    RC_UNKNOWN_DATA_IN_ZORB_SERVER_SETTINGS = 58,
    RC_SCHEDULE_MISSED = 63,
    RC_UNSUPPORTED_MODE_FOR_SCHEDULE = 64,
    RC_INVALID_SCHEDULE_TIME = 65,
    RC_STAGED_IN_ON_DEMAND_MODE = 66,
    RC_STAGED_IN_AUTO_MODE = 67,
    RC_DEPLOYED_IN_ON_DEMAND_MODE = 68,
    RC_DEPLOYED_IN_AUTO_MODE = 69,
    RC_RETRY_STAGE_AT_SCHEDULE_TIME = 70,
    RC_MIREL_SECURITY_VERFICATION_FAILED = 72,
    RC_ACTIVATION_FAILED = 73,
    RC_ACTIVATION_FAILED_DETAIL = 74,
    RC_ACTIVATION_FAILED_DUE_TO_MISSING_FILES = 75,
    RC_MIREL_DEBRANDED_VERSION = 76,
    RC_MIREL_PREVIOUS_VERSION = 77,
    RC_INSTALL_FAILED_DUE_TO_MISSING_FILES = 78,
    RC_COMP_SECURITY_VERFICATION_FAILED = 79,
    RC_REBOOT_DETECTION_FAILED = 80,
    RC_VANTOR_QUEUED_UPDATE_PENDING = 83,
    RC_VANTOR_QUEUED_UPDATE_REBOOT_REQUIRED = 84,
    RC_VANTOR_QUEUED_UPDATE_IN_PROGRESS = 85,
    RC_VANTOR_QUEUED_UPDATE_COMPLETED = 86,
    RC_LEGACY_AND_VANTOR_QUEUED_UPDATES_REQUESTED = 87,
    RC_VANTOR_QUEUED_UPDATE_DISABLED = 88,
    RC_MIREL_EXECUTION_ERROR = 98,
    RC_MIREL_INVENTORY_FAILED = 99,
    RC_MIREL_DEPLOYMENT_FAILED = 100,
    RC_STAGED_IN_ON_DEMAND_VANTOR_QUEUED_MODE = 101,
    RC_STAGED_IN_AUTO_VANTOR_QUEUED_MODE = 102,
    RC_DEPLOYED_IN_ON_DEMAND_VANTOR_QUEUED_MODE = 103,
    RC_DEPLOYED_IN_AUTO_VANTOR_QUEUED_MODE = 104,
    RC_MIREL_VERSION_MISMATCH_IN_HIGH_SECURITY_MODE = 105,
    RC_SYSTEM_NOT_IN_MAINTENANCE_MODE = 106,
    RC_FAILED_DEPENDENCY_COMPONENT = 108,
    RC_REBOOT_COULD_NOT_BE_HONORED = 110,
    RC_PENDING_REQUEST_ACCEPTED = 111,
    RC_VIRTUAL_MEDIA_MOUNT_SUCCESFULL = 112,
    RC_VIRTUAL_MEDIA_MOUNT_RETRY = 113,
    RC_COPYING_REQUIRED_FILES = 114,
    RC_LAUNCH_MIREL_STAGING = 115,
    RC_LAUNCH_MIREL_INSTALL = 116,
    RC_LAUNCH_MIREL_VERIFY = 117,
    RC_STAGE_COMPONENT = 118,
    RC_VERIFY_STAGED_FILES = 119,
    RC_REBOOTING_SYSTEM = 120,
    RC_COMPONENT_UPTO_DATE = 123,
};

// The bare message ID of code, exactly as the registry spells it; the empty
// string for every code without one.
QString convertRetCodeToMessageID(RetCode code);
