// Who is connected, which room each socket is in, and each user's chosen status. No I/O here.

export const STATUSES = ['online', 'afk', 'dnd', 'invisible'] as const;
export type Status = (typeof STATUSES)[number];
export type PublicStatus = Exclude<Status, 'invisible'> | 'offline';

/** What a user in a room says of their microphone and sound. */
export interface VoiceState {
  muted: boolean;
  deafened: boolean;
}

export class Occupancy {
  private socketUser = new Map<string, string>();
  private userSockets = new Map<string, Set<string>>();
  private socketRoom = new Map<string, string>();
  private roomSockets = new Map<string, Set<string>>();
  private roomChannel = new Map<string, string>();
  private statuses = new Map<string, Status>();
  private socketVoice = new Map<string, VoiceState>();

  /** Answers whether this is the user's first live connection. */
  connect(socketId: string, userId: string): boolean {
    this.socketUser.set(socketId, userId);
    let set = this.userSockets.get(userId);
    const first = !set || set.size === 0;
    if (!set) this.userSockets.set(userId, (set = new Set()));
    set.add(socketId);
    return first;
  }

  /** Answers whether that was the user's last live connection. The socket must have left its room. */
  disconnect(socketId: string): boolean {
    const userId = this.socketUser.get(socketId);
    if (userId === undefined) return false;
    this.exit(socketId);
    this.socketUser.delete(socketId);
    const set = this.userSockets.get(userId);
    set?.delete(socketId);
    if (set && set.size === 0) {
      this.userSockets.delete(userId);
      return true;
    }
    return false;
  }

  userOf(socketId: string): string | undefined {
    return this.socketUser.get(socketId);
  }

  isConnected(userId: string): boolean {
    return (this.userSockets.get(userId)?.size ?? 0) > 0;
  }

  socketsOf(userId: string): string[] {
    return [...(this.userSockets.get(userId) ?? [])];
  }

  /** Puts a socket in a room (out of any other). Answers whether the user was already there on another socket. */
  enter(socketId: string, roomId: string, channelId: string): boolean {
    this.exit(socketId);
    const userId = this.socketUser.get(socketId)!;
    const present = this.usersIn(roomId).includes(userId);
    this.socketRoom.set(socketId, roomId);
    let set = this.roomSockets.get(roomId);
    if (!set) this.roomSockets.set(roomId, (set = new Set()));
    set.add(socketId);
    this.roomChannel.set(roomId, channelId);
    return present;
  }

  /** Takes a socket out of its room. `userStillPresent` tells whether another socket of the user remains. */
  exit(socketId: string): { roomId: string; channelId: string; userStillPresent: boolean } | undefined {
    const roomId = this.socketRoom.get(socketId);
    if (roomId === undefined) return undefined;
    const channelId = this.roomChannel.get(roomId)!;
    this.socketRoom.delete(socketId);
    // Told for one stay in a room: a rejoin starts unmarked until the client says again.
    this.socketVoice.delete(socketId);
    const set = this.roomSockets.get(roomId)!;
    set.delete(socketId);
    if (set.size === 0) {
      this.roomSockets.delete(roomId);
      this.roomChannel.delete(roomId);
    }
    const userId = this.socketUser.get(socketId)!;
    return { roomId, channelId, userStillPresent: this.usersIn(roomId).includes(userId) };
  }

  roomOf(socketId: string): string | undefined {
    return this.socketRoom.get(socketId);
  }

  channelOfRoom(roomId: string): string | undefined {
    return this.roomChannel.get(roomId);
  }

  socketsIn(roomId: string): string[] {
    return [...(this.roomSockets.get(roomId) ?? [])];
  }

  /** Distinct users of a room, in the order they came in. */
  usersIn(roomId: string): string[] {
    const out: string[] = [];
    for (const s of this.roomSockets.get(roomId) ?? []) {
      const u = this.socketUser.get(s)!;
      if (!out.includes(u)) out.push(u);
    }
    return out;
  }

  socketsOfUserIn(userId: string, roomId: string): string[] {
    return this.socketsIn(roomId).filter((s) => this.socketUser.get(s) === userId);
  }

  roomsOfUser(userId: string): string[] {
    const rooms = new Set<string>();
    for (const s of this.userSockets.get(userId) ?? []) {
      const r = this.socketRoom.get(s);
      if (r) rooms.add(r);
    }
    return [...rooms];
  }

  occupiedRooms(): string[] {
    return [...this.roomSockets.keys()];
  }

  /** Only a socket in a room has a voice state. */
  setVoiceState(socketId: string, state: VoiceState): void {
    if (this.socketRoom.has(socketId)) this.socketVoice.set(socketId, { muted: state.muted, deafened: state.deafened });
  }

  /** Muted (deafened) only when every socket of the user in a room says so: one open socket is heard. */
  voiceStateOf(userId: string): VoiceState {
    const inRooms = this.socketsOf(userId).filter((s) => this.socketRoom.has(s));
    const all = (key: keyof VoiceState) => inRooms.length > 0 && inRooms.every((s) => this.socketVoice.get(s)?.[key] === true);
    return { muted: all('muted'), deafened: all('deafened') };
  }

  setStatus(userId: string, status: Status): void {
    this.statuses.set(userId, status);
  }

  /** The status the user chose; kept across reconnections so an invisible user stays invisible. */
  chosenStatus(userId: string): Status {
    return this.statuses.get(userId) ?? 'online';
  }

  /** What others see: offline when not connected or invisible. */
  publicStatus(userId: string): PublicStatus {
    if (!this.isConnected(userId)) return 'offline';
    const s = this.chosenStatus(userId);
    return s === 'invisible' ? 'offline' : s;
  }
}
