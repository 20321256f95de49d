// Site analytics: the tracking id comes from this script element's data attribute, so the id never
// has to be written into script text.
(function () {
  var script = document.currentScript;
  var id = script && script.getAttribute('data-tracking-id');
  if (!id) { return; }
  window.dataLayer = window.dataLayer || [];
  function gtag() { window.dataLayer.push(arguments); }
  gtag('js', new Date());
  gtag('config', id);
})();
