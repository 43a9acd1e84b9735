// The values of the impedance (MIT) frames: one set-point as the MIT control mode builds it
// (MitCommand: five set-points and the limits each is scaled into) and one decoded feedback
// (MitFeedback). Plain values.
#pragma once

struct MitCommand {
    float pos = 0, vel = 0, tor = 0, kp = 0, kd = 0;
    float pMin = 0, pMax = 0;
    float vMin = 0, vMax = 0;
    float tMin = 0, tMax = 0;
    float kpMin = 0, kpMax = 0;
    float kdMin = 0, kdMax = 0;
};

struct MitFeedback {
    float pos = 0, vel = 0, tor = 0;
};
