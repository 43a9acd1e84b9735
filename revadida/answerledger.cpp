#include "answerledger.h"

#include <algorithm>
#include <limits>

namespace revadida {

void AnswerLedger::noteRequest(const Server& server, Clock::time_point at, Clock::duration margin) {
    Count& count = servers_[server];
    ++count.unanswered;
    count.margin = margin;
    count.answerBy = at + margin;
}

bool AnswerLedger::takeAnswer(const Server& server, Clock::time_point at) {
    Count& count = servers_[server];
    if (!count.outOfStep && count.unanswered > 0) {
        --count.unanswered;
        return true;
    }
    // One answer more than asked: some earlier answer took the place of another request's, or is
    // this one. Which request any of the next frames answers cannot be told until the server has
    // sent everything it still had, so each frame starts the quiet time again.
    count.outOfStep = true;
    count.unanswered = 0;
    count.quietUntil = std::max(count.quietUntil, at + count.margin);
    return false;
}

bool AnswerLedger::mayAsk(const Server& server, Clock::time_point now,
                          Clock::time_point& changeAt) {
    const auto found = servers_.find(server);
    if (found == servers_.end()) return true;
    Count& count = found->second;
    if (!count.outOfStep && count.unanswered > 0) {
        if (now < count.answerBy) {
            changeAt = count.answerBy;
            return false;
        }
        // No answer within the margin: it was lost, or it comes later still and would be taken
        // for the answer to the next request. A further margin of quiet lets such an answer show
        // itself as one more than asked before anything is asked again.
        count.unanswered = 0;
        count.outOfStep = true;
        count.quietUntil = count.answerBy + count.margin;
    }
    if (count.outOfStep) {
        if (now < count.quietUntil) {
            changeAt = count.quietUntil;
            return false;
        }
        count.outOfStep = false;
    }
    return true;
}

bool AnswerLedger::outOfStep(const Server& server) const {
    const auto found = servers_.find(server);
    return found != servers_.end() && found->second.outOfStep;
}

void AnswerLedger::forgetAdapter(uint8_t devIndex) {
    servers_.erase(servers_.lower_bound({devIndex, 0}),
                   servers_.upper_bound({devIndex, std::numeric_limits<uint8_t>::max()}));
}

}  // namespace revadida
