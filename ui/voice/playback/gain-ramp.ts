// A playing voice's gain moves in a short exponential ramp: a jump (deafen, a volume slider) clicks.

export const GAIN_RAMP_TIME_CONSTANT = 0.015;

export function rampGain(node: GainNode, value: number): void {
  node.gain.setTargetAtTime(value, node.context.currentTime, GAIN_RAMP_TIME_CONSTANT);
}
