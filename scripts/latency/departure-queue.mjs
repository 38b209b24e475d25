// Packets waiting to leave the relay, earliest first: a binary min-heap over parallel arrays, so
// queueing a packet allocates nothing once the arrays have grown. Equal times leave in the order
// they were queued, which keeps a lane's order when its departures tie.

export class DepartureQueue {
  times = [];
  seqs = [];
  items = [];
  lanes = [];
  size = 0;
  seq = 0;

  push(time, item, lane) {
    let i = this.size++;
    const seq = this.seq++;
    // Sift up, moving parents down into the hole.
    while (i > 0) {
      const p = (i - 1) >> 1;
      if (!this.before(time, seq, p)) break;
      this.move(p, i);
      i = p;
    }
    this.set(i, time, seq, item, lane);
  }

  /** Time of the earliest packet; Infinity when empty. */
  peekTime() {
    return this.size ? this.times[0] : Infinity;
  }

  peekItem() {
    return this.items[0];
  }

  peekLane() {
    return this.lanes[0];
  }

  /** Drops the earliest packet (read it with peekItem/peekLane first). */
  pop() {
    if (!this.size) return;
    const n = --this.size;
    const time = this.times[n];
    const seq = this.seqs[n];
    const item = this.items[n];
    const lane = this.lanes[n];
    this.items[n] = undefined;
    this.lanes[n] = undefined;
    if (n === 0) return;
    let i = 0;
    for (;;) {
      const l = 2 * i + 1;
      if (l >= n) break;
      const r = l + 1;
      const c = r < n && this.lessAt(r, l) ? r : l;
      if (!this.after(time, seq, c)) break;
      this.move(c, i);
      i = c;
    }
    this.set(i, time, seq, item, lane);
  }

  clear() {
    this.items.fill(undefined);
    this.lanes.fill(undefined);
    this.size = 0;
  }

  before(time, seq, j) {
    return time < this.times[j] || (time === this.times[j] && seq < this.seqs[j]);
  }

  after(time, seq, j) {
    return time > this.times[j] || (time === this.times[j] && seq > this.seqs[j]);
  }

  lessAt(a, b) {
    return this.times[a] < this.times[b] || (this.times[a] === this.times[b] && this.seqs[a] < this.seqs[b]);
  }

  move(from, to) {
    this.times[to] = this.times[from];
    this.seqs[to] = this.seqs[from];
    this.items[to] = this.items[from];
    this.lanes[to] = this.lanes[from];
  }

  set(i, time, seq, item, lane) {
    this.times[i] = time;
    this.seqs[i] = seq;
    this.items[i] = item;
    this.lanes[i] = lane;
  }
}
