// Test page helpers; the end-to-end test drives the host through these and window.__ZEFRA_HOST__.
window.events = [];
window.xhr = (path) => new Promise((resolve) => {
  const r = new XMLHttpRequest();
  r.open('GET', path);
  r.onload = () => resolve({ status: r.status, type: r.getResponseHeader('content-type'), body: r.responseText });
  r.onerror = () => resolve({ status: -1 });
  r.send();
});
