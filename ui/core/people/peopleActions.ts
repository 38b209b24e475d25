// What can be done with another user from anywhere in the program (a direct message, a friend
// request). The feature that owns it installs it; menus offer only what is installed.
export interface PeopleActions {
  openDirectMessage(peer: { id: string; username: string; avatarUrl: string | null }): void;
  sendFriendRequest(username: string): void;
  /** Where this user stands with the other. */
  relation(userId: string): 'friend' | 'outgoing' | 'incoming' | 'none';
}

let installed: Partial<PeopleActions> = {};

export function installPeopleActions(actions: Partial<PeopleActions>): void {
  installed = { ...installed, ...actions };
}

export function peopleActions(): Partial<PeopleActions> {
  return installed;
}
