// Qt 6.4 cannot fetch() the app's own scheme; same-origin binary loads go through XHR.
export function loadBinary(url: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.responseType = 'arraybuffer';
    xhr.onload = () => {
      // Custom schemes report status 0 on success.
      if ((xhr.status === 0 || (xhr.status >= 200 && xhr.status < 300)) && xhr.response) resolve(xhr.response);
      else reject(new Error(`load ${url}: ${xhr.status}`));
    };
    xhr.onerror = () => reject(new Error(`load ${url}: network error`));
    xhr.send();
  });
}
