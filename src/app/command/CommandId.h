#pragma once
// The command ids. They travel as numbers: the command record's
// "command_index", the ids the service and the deploy road hand to the
// executor factory, and the logs. The numbers never change; 24 belongs to no
// command. What each command is made of (keyword, option rule, executor,
// what the on-demand run does around it) is the command table
// (CommandTable.h).
enum CommandId : int {
    CMD_HELP = 1,                     // also "?"
    CMD_STATUS = 2,
    CMD_STAGE = 3,
    CMD_DEPLOY = 4,
    CMD_DEPLOYREBOOT = 5,
    CMD_SET = 6,
    CMD_IMPORTCONFIG = 7,
    CMD_EXPORTCONFIG = 8,
    CMD_REGISTER = 9,
    CMD_DEREGISTER = 10,
    CMD_CLEARSTAGING = 11,
    CMD_ACTIVATE = 12,
    CMD_STOP = 13,
    CMD_START = 14,
    CMD_VERSION = 15,
    CMD_DEPLOYFINISH = 16,
    CMD_VERIFY = 17,
    CMD_RECOVER = 18,                 // no keyword: the recovery of an interrupted staging or installation
    CMD_ISSELFUPDATE = 19,
    CMD_CONFIGURE = 20,
    CMD_SCHEDULE = 21,                // no keyword: the scheduled stage and deploy
    CMD_IMPORTKEYS = 22,
    CMD_IMPORTCONFIGFROMFENNIC = 23,
    CMD_QUEUED_UPDATE = 25,           // no keyword: the task-queue pass
    CMD_CLEARVANTORCREDS = 26,
};
