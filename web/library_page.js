// The page's side of what the game asks of the browser (web/shell.html defines the page).
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas's backing store by this ratio: the page caps the device's own, so
  // a phone's 3x screen does not cost the fill rate of 9 pixels per point.
  emscripten_get_device_pixel_ratio__sig: 'd',
  emscripten_get_device_pixel_ratio: function () {
    if (Module['henstormPixelRatio']) return Module['henstormPixelRatio']();
    return window.devicePixelRatio || 1.0;
  }
});
