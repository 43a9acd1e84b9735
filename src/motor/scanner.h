// Scanner: finds the joints on the bus on a thread of its own. A scan sends a node-state request
// to every node id 1 to 127, waits until 30 ms after the last request has left the bus (its
// longest bus time at the adapter's bit rate after the hand-over) and then until the joint library
// has handled every frame the adapter had received by then, and counts as present every node
// whose state the master's node table then holds (it answered, sent a heartbeat or booted in that
// time). The scan reports to its motor manager through the manager's signals, invoked by name so
// that they reach the manager's (GUI) thread queued.
//
// Threads: constructed and destroyed by the motor manager on the GUI thread; scanMotors runs on
// the scanner's thread, one scan after the other in the order they were asked for. stop() ends
// the thread after the scan in progress; the manager calls it before it goes.
#pragma once

#include <QObject>
#include <QThread>

class IMotorMgr;

class Scanner : public QObject {
    Q_OBJECT
public:
    Scanner();
    ~Scanner() override;

    // Quits the thread once the scan in progress (if any) is done, and waits for it. Scans still
    // queued are dropped.
    void stop();

public slots:
    // Queued to the scanner's thread by name.
    void scanMotors(IMotorMgr* manager);

private:
    QThread thread_;
};
