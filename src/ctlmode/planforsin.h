// PlanForSin: the sine trajectory (strategy 1): startPos + fz sin(2 pi hz t), t the counted time,
// truncated toward zero (saturated at the ends of int32, which the modes never let a sine reach:
// beyondRange). The first tick sends startPos (one period on when it continues a stream: startPos
// is then that stream's last set-point); the sine runs until stop().
//
// Threads: as IPlanStrategy.
#pragma once

#include "iplanstrategy.h"

struct SinPlanParams {
    double startPos = 0;  // the centre: the actual position when the mode started, or the
                          // set-point an update takes the stream over at
    float hz = 0;         // frequency
    double fz = 0;        // amplitude in position units, as typed
    int itpv = 1;         // tick period, ms
    bool isSync = false;
};

class PlanForSin : public IPlanStrategy {
    Q_OBJECT
public:
    PlanForSin(int nodeId, const SinPlanParams& params, QObject* parent = nullptr);
    // Stops the thread first.
    ~PlanForSin() override;

    const SinPlanParams& params() const { return params_; }
    // The position sent at counted time tMs.
    static qint32 positionAt(const SinPlanParams& params, qint64 tMs);
    // The sine's velocity at counted time tMs, per second.
    static float velocityAt(const SinPlanParams& params, qint64 tMs);
    // The modes refuse a sine that reaches beyond the int32 positions (its centre plus or minus
    // the amplitude), where its set-points would stick at the end of the range, a dead stop: that
    // position, lowest first; nothing when every set-point fits.
    static std::optional<double> beyondRange(const SinPlanParams& params);

protected:
    void prepare(bool continuing) override;
    void run() override;
    bool tick() override;

private:
    const SinPlanParams params_;
    StreamTarget target_;
    qint64 tMs_ = 0;
};
