// IMitProtocolMgr: holds the MIT frame protocol in use, chosen by the setting "Mit/Protocol"
// (0 the joint's PDO identifiers, 1 29-bit identifiers). The Mit working mode asks it for the
// protocol at each set-up and each frame; the MIT control mode sends its set-points through it.
//
// Threads: setProtocol on the GUI thread; getProtocol from any thread. The protocol is shared:
// getProtocol hands out a reference, so a protocol that is exchanged lives on until the last
// user (a streaming thread inside send, say) lets go of it. The exchange itself is made under
// the device manager's handler lock, so that no frame handler runs across it; mutex_ guards the
// pointer. Lock order: handler lock, then mutex_.
#pragma once

#include <memory>
#include <mutex>

#include "imanager.h"
#include "imitprotocol.h"

class IMitProtocolMgr : public IManager {
    Q_OBJECT
public:
    // Makes the protocol of the stored "Mit/Protocol" (default 0); an unknown number gives 0.
    explicit IMitProtocolMgr(QObject* parent = nullptr);

    bool init() override;

    // Never null.
    std::shared_ptr<IMitProtocol> getProtocol() const;
    // Makes a new protocol of the type current, stores the type, switches the PDO manager to the
    // Mit working mode and reloads its configuration, which sets the new protocol up; the
    // reload's result. A type other than 0 and 1 changes nothing and gives false.
    bool setProtocol(int type);

private:
    mutable std::mutex mutex_;  // guards protocol_
    std::shared_ptr<IMitProtocol> protocol_;
};
