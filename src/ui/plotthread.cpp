#include "plotthread.h"

#include <algorithm>
#include <chrono>

#include "controlmanager.h"
#include "idbmanager.h"
#include "idevmanager.h"
#include "ipdomanager.h"
#include "isdomanager.h"
#include "isettings.h"
#include "iworkingmode.h"
#include "revadida.h"
#include "sharedtables.h"
#include "tarvo_log.h"

namespace {

constexpr quint16 kSyncCobId = 0x080;
// What a pass itself is reckoned to take of the period.
constexpr int kPassAllowanceMs = 2;
constexpr int kMinSleepMs = 1;
// Old samples go in chunks of at least this much plot time, not one by one.
constexpr double kTrimSlackS = 1.0;
constexpr std::int64_t kNsPerMs = 1000000;

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double toDouble(const QVariant& value) {
    if (value.userType() == QMetaType::Double) return value.toDouble();
    bool ok = false;
    const double converted = value.toDouble(&ok);
    return ok ? converted : 0.0;
}

}  // namespace

PlotThread::PlotThread(QObject* parent) : QThread(parent) {}

PlotThread::~PlotThread() {
    requestStop();
    wait();
}

void PlotThread::setObjects(const QList<Object>& objects) {
    std::lock_guard<std::mutex> lock(mutex_);
    buffers_.clear();
    for (const Object& object : objects) buffers_[object.first] = SampleBuffer{{}, object.second};
}

void PlotThread::markFresh(const DictIndex& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    fresh_[key] = true;
}

QVector<QCPGraphData> PlotThread::takeSamples(const DictIndex& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = buffers_.find(key);
    if (it == buffers_.end()) return {};
    QVector<QCPGraphData> samples;
    samples.swap(it->samples);
    return samples;
}

void PlotThread::setRetentionTime(int seconds) {
    retentionS_ = seconds > 0 ? seconds : kDefaultRetentionS;
}

void PlotThread::startSampling() {
    stop_ = false;
    start(QThread::InheritPriority);
}

void PlotThread::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

QList<PlotThread::Object> PlotThread::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QList<Object> objects;
    for (auto it = buffers_.cbegin(); it != buffers_.cend(); ++it)
        objects.append({it.key(), it->dataType});
    return objects;
}

void PlotThread::run() {
    const QList<Object> objects = snapshot();
    int periodMs =
        ControlManager::getInstance().getSettings()->value(Keys::PDO::SamplingPeriod).toInt();
    if (periodMs <= 0) periodMs = IWorkingMode::kDefaultSamplingPeriodMs;
    const int sleepMs = std::max(periodMs - kPassAllowanceMs, kMinSleepMs);
    while (!stopRequested()) {
        pass(objects, periodMs);
        sleepUnlessStopped(sleepMs);
    }
}

bool PlotThread::stopRequested() const {
    // Under the lock: the thread's last look at its members is ordered before the owner's next
    // call (every one takes the lock), also where the join itself is invisible to a checker.
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
}

void PlotThread::pass(const QList<Object>& objects, int periodMs) {
    ControlManager& control = ControlManager::getInstance();
    const double time = currentTime_.load();
    QMap<DictIndex, double> values;

    const std::shared_ptr<IWorkingMode> mode = control.getPDOManager()->getWorkingMode();
    if (mode && mode->getTrigerWay() == 1) {
        const quint8 sync = 0x00;
        // A failed send is tried again at the next pass.
        revadida_writeCanData(quint8(control.getDevManager()->getDevIndex()), kSyncCobId, &sync, 1);
    }

    for (const Object& object : objects) {
        const DictIndex& key = object.first;
        // The flag is cleared before the read: a write that lands during the read marks the
        // object fresh again, so its value is sampled by the next pass at the latest.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!takeFresh(key)) continue;
        }
        const double value = readValue(key, object.second);
        values.insert(key, value);
        std::lock_guard<std::mutex> lock(mutex_);
        appendSample(key, time, value);
    }

    handToRecorder(values, time, periodMs);
    advanceClock();
    ++passes_;
}

double PlotThread::readValue(const DictIndex& key, int dataType) const {
    QVariant read;
    ControlManager::getInstance().getSDOManager()->readLocal(quint16(key.index),
                                                             quint8(key.subIndex), dataType, &read);
    return toDouble(read);
}

bool PlotThread::takeFresh(const DictIndex& key) {
    bool& flag = fresh_[key];
    const bool fresh = flag;
    flag = false;
    return fresh;
}

void PlotThread::appendSample(const DictIndex& key, double time, double value) {
    const auto buffer = buffers_.find(key);
    if (buffer == buffers_.end()) return;
    QVector<QCPGraphData>& samples = buffer->samples;
    samples.append(QCPGraphData(time, value));
    const double oldest = time - retentionS_.load();
    if (samples.first().key >= oldest - kTrimSlackS) return;
    const auto keep =
        std::lower_bound(samples.begin(), samples.end(), oldest,
                         [](const QCPGraphData& sample, double t) { return sample.key < t; });
    samples.erase(samples.begin(), keep);
}

void PlotThread::handToRecorder(const QMap<DictIndex, double>& values, double time, int periodMs) {
    IDBManager* recorder = recorder_.load();
    if (!recorder) recorder = ControlManager::getInstance().getDBManager();
    if (!recorder->isPicking()) {
        recorderBehind_ = false;
        return;
    }
    // A retention time's worth of passes waiting means the recorder's writer is stuck.
    const qint64 backlogLimit = qint64(retentionS_.load()) * 1000 / std::max(periodMs, 1);
    if (recorder->queuedSamples() >= backlogLimit) {
        if (!recorderBehind_.exchange(true)) {
            LOG_Helper("app", tarvo::LogLevel::WARN, __FILE__, __LINE__).getSS()
                << "recorder " << backlogLimit << " samples behind, samples not recorded";
        }
        return;
    }
    recorderBehind_ = false;
    recorder->appendData(values, time);
}

void PlotThread::advanceClock() {
    const std::int64_t now = steadyNowNs();
    const std::int64_t reference = referenceNs_.load();
    // The first pass of the program only sets the reference.
    if (reference == 0) {
        referenceNs_ = now;
        return;
    }
    // Whole milliseconds; the part of a millisecond left over stays for the next pass, so that
    // passes shorter than a millisecond do not stop the clock.
    const std::int64_t elapsedMs = (now - reference) / kNsPerMs;
    referenceNs_ = reference + elapsedMs * kNsPerMs;
    currentTime_ = currentTime_.load() + double(elapsedMs) / 1000.0;
}

void PlotThread::sleepUnlessStopped(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}
