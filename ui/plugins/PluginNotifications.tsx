// The plugins' notifications, centred above the bottom of the main view.
import { usePluginNotifications } from './notificationStore';

export function PluginNotifications() {
  const notifications = usePluginNotifications((s) => s.notifications);
  if (notifications.length === 0) return null;
  return (
    <div className="plugin-toasts" role="status">
      {notifications.map((n) => (
        <div key={n.id} className="plugin-toast" data-plugin-toast>
          {n.source && <span className="plugin-toast-source">{n.source}</span>}
          <span className="plugin-toast-text">{n.message}</span>
          <button className="ghost" aria-label="Cerrar notificación" title="Cerrar notificación" onClick={() => usePluginNotifications.getState().dismiss(n.id)}>
            ✕
          </button>
        </div>
      ))}
    </div>
  );
}
