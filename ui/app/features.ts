// The composition root: the one place that knows every feature. Order matters where two features
// listen to the same realtime event (they run in registration order).
import { registerCore } from '../core/register';
import { registerChannels } from '../community/channels/register';
import { registerVoice } from '../voice/register';
import { registerPresence } from '../community/presence/register';
import { registerFriends } from '../community/friends/register';
import { registerChat } from '../community/chat/register';
import { registerFleet } from '../community/fleet/register';
import { registerBoards } from '../voice/boards/register';
import { registerCalendar } from '../community/calendar/register';
import { registerSharedBoards } from '../community/boards/register';
import { registerBridge } from '../bridge/register';
import { registerPlugins } from '../plugins/register';

let registered = false;

export function registerFeatures(): void {
  if (registered) return;
  registered = true;
  registerCore();
  registerChannels();
  registerVoice();
  registerPresence();
  registerChat();
  registerFriends();
  registerFleet();
  registerBoards();
  registerCalendar();
  registerSharedBoards();
  registerPlugins();
  registerBridge();
}
