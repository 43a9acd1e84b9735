/* A host program in C99: upgrade.h compiles as strict C (-std=c99 -pedantic-errors), and every
 * export links and answers through the C interface. No adapter is opened: each call goes to a
 * device index without an entry, or is one that needs none. Exit status 0 when every result is
 * the documented one. */
#include <stdio.h>
#include <wchar.h>

#include "upgrade.h"

typedef char frameRecordIs20Bytes[sizeof(_upgrade_CanMsg) == 20 ? 1 : -1];
typedef char dataAtOffset12[offsetof(_upgrade_CanMsg, data) == 12 ? 1 : -1];
typedef char enumerationsAre32Bit[sizeof(upgrade_UpgradeState) == 4 ? 1 : -1];

static int failures = 0;

static void expect(const char* call, int got, int wanted) {
    if (got == wanted) return;
    printf("%s returned %d, expected %d\n", call, got, wanted);
    ++failures;
}

static void onSend(const _upgrade_CanMsg* msg) { (void)msg; }
static void onReceive(const _upgrade_CanMsg* msg) { (void)msg; }
static void onUpgrade(upgrade_UpgradeState state, int progress, const char* text) {
    (void)state;
    (void)progress;
    (void)text;
}

int main(void) {
    enum { kNoEntry = 9, kNode = 1 };
    _upgrade_CanMsg msg = {0};
    char text[29];
    upgrade_FMType fm = UPGRADE_FM_APPLICATION;
    upgrade_MotorType motor = UPGRADE_MOTOR_BOOTLOADER;
    const wchar_t path[] = L"/nonexistent/firmware.bin";

    expect("upgrade_setSendCallFunction", upgrade_setSendCallFunction(onSend), 0);
    expect("upgrade_setReceiveCallFunction", upgrade_setReceiveCallFunction(onReceive), 0);
    expect("upgrade_setUpgradeCallFunction", upgrade_setUpgradeCallFunction(onUpgrade), 0);
    expect("upgrade_initDLL", upgrade_initDLL(42, kNoEntry, 0, UPGRADE_BAUD_1000K), 2);
    expect("upgrade_freeDLL", upgrade_freeDLL(kNoEntry), 2);
    expect("upgrade_nodeCheck", upgrade_nodeCheck(kNoEntry, kNode, text, &fm, &motor, 10), 2);
    expect("upgrade_execute", upgrade_execute(kNoEntry, kNode, UPGRADE_FM_BOOTLOADER), 2);
    expect("upgrade_upgrade", upgrade_upgrade(kNoEntry, kNode, UPGRADE_MOTOR_REVADIDA, path, 0), 2);
    expect("upgrade_writeData", upgrade_writeData(kNoEntry, &msg), 2);
    expect("upgrade_stopUpgrade", upgrade_stopUpgrade(kNoEntry), 2);
    expect("upgrade_setSendCallFunction(NULL)", upgrade_setSendCallFunction(NULL), 0);
    expect("upgrade_setReceiveCallFunction(NULL)", upgrade_setReceiveCallFunction(NULL), 0);
    expect("upgrade_setUpgradeCallFunction(NULL)", upgrade_setUpgradeCallFunction(NULL), 0);
    return failures == 0 ? 0 : 1;
}
