import { useChannelStore } from '../community/channels/channelStore';
import { MainView } from '../core/layout/MainView';
import { panelsIn, useRegistries, type Scope } from '../core/layout/registry';
import { usePageStore } from '../core/stores/pageStore';
import { ConnectionNotice } from '../core/realtime/ConnectionNotice';
import { Notices } from '../core/ui/notices';

export function SignedIn() {
  const page = usePageStore((s) => s.page);
  const channelId = useChannelStore((s) => s.selectedChannelId);
  const { pages, panels } = useRegistries();
  const scope: Scope = { channelId };
  const entry = page === 'main' ? undefined : pages[page];
  const Page = entry && (entry.shown?.(scope) ?? true) ? entry.component : null;
  return (
    <>
      {panelsIn(panels, 'session').map((p) => (
        <p.component key={p.id} />
      ))}
      {/* Stays mounted under full-screen pages so voice and connections carry on. */}
      <MainView hidden={!!Page} scope={scope} />
      {Page && <Page />}
      {Page && panelsIn(panels, 'page').map((p) => <p.component key={p.id} />)}
      <ConnectionNotice />
      <Notices />
    </>
  );
}
