// The diagram page's entry point: Mermaid text to a PNG of `scale` pixels per point, and the
// bridge that hands each call's outcome to the application's one channel object.
(() => {
  'use strict';

  const settings = (dark) => ({
    startOnLoad: false,
    // Untrusted text: no scripts, links or HTML of its own in the drawing.
    securityLevel: 'strict',
    theme: dark ? 'dark' : 'default',
    // HTML labels are foreign objects, which would taint the canvas the PNG is read from.
    htmlLabels: false,
    flowchart: { htmlLabels: false },
    class: { htmlLabels: false },
    fontFamily: 'sans-serif',
  });

  let drawings = 0;

  const loaded = (image, url) =>
    new Promise((resolve, reject) => {
      image.onload = resolve;
      image.onerror = () => reject(new Error('The drawing could not be read as an image'));
      image.src = url;
    });

  window.tolvaMermaid = async (source, dark, scale) => {
    mermaid.initialize(settings(dark));
    const id = 'tolva-diagram-' + ++drawings;
    let svg;
    try {
      ({ svg } = await mermaid.render(id, source));
    } finally {
      // A failed render leaves its scratch element behind.
      document.getElementById('d' + id)?.remove();
    }
    const root = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
    // Mermaid sizes its SVG to the page's width; the view box holds the drawing's own size.
    const box = root.viewBox.baseVal;
    const width = box && box.width > 0 ? box.width : 1;
    const height = box && box.height > 0 ? box.height : 1;
    root.setAttribute('width', String(width));
    root.setAttribute('height', String(height));
    root.style.removeProperty('max-width');
    const image = new Image();
    await loaded(image, 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(new XMLSerializer().serializeToString(root)));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.ceil(width * scale));
    canvas.height = Math.max(1, Math.ceil(height * scale));
    const context = canvas.getContext('2d');
    context.scale(scale, scale);
    context.drawImage(image, 0, 0, width, height);
    const url = canvas.toDataURL('image/png');
    return { png: url.slice(url.indexOf(',') + 1), width, height };
  };

  const channel = new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (connected) => resolve(connected.objects.replies));
  });

  // Runs one call and answers it through the channel; true at once so that the caller knows
  // the page took it.
  window.tolvaAnswer = (call, run) => {
    (async () => {
      let reply;
      try {
        reply = { value: await run() };
      } catch (error) {
        const message = typeof error === 'string' ? error : error && error.message;
        reply = typeof message === 'string' ? { exception: message } : {};
      }
      (await channel).answer(call, reply);
    })();
    return true;
  };
})();
