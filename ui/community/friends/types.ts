// Records of direct messages, conversations and friends as the service sends them.
export interface DirectMessage {
  id: string;
  fromUserId: string;
  toUserId: string;
  fromUsername: string;
  fromAvatarUrl: string | null;
  content: string;
  createdAt: string;
  deletedAt: string | null;
}

export interface Conversation {
  peerId: string;
  username: string;
  avatarUrl: string | null;
  lastContent: string;
  lastAt: string;
  lastIsMine: boolean;
}

export interface Friend {
  id: string;
  username: string;
  avatarUrl: string | null;
  online: boolean;
  status?: string;
}

export interface FriendRequest {
  friendshipId: string;
  id: string;
  username: string;
  avatarUrl: string | null;
}

export interface Peer {
  id: string;
  username: string;
  avatarUrl?: string | null;
}
