// Linked before the game's code in the page: the wait that the window host's delays and blocking
// reads go through (src/platform/sdl/web.cpp).
//
// A timeout set from inside another timeout's callback waits at least 4 ms once they nest deeply,
// which would cap the game's frame rate. Every wait here therefore ends in a message-channel task:
// the game resumes outside any timer, so its next timeout is not nested and has no such floor. A
// key, a focus change or a resize ends a wait at once, after SDL's own handlers have queued it.
Module['zephyraWait'] = (function () {
  var channel = new MessageChannel();
  var resume = null, posted = false, timer = 0;
  function wake() {
    if (resume && !posted) {
      posted = true;
      clearTimeout(timer);
      channel.port2.postMessage(0);
    }
  }
  channel.port1.onmessage = function () {
    var r = resume;
    posted = false;
    resume = null;
    if (r) r();
  };
  ['keydown', 'keyup', 'blur', 'focus', 'resize', 'mousedown', 'mouseup', 'fullscreenchange',
   'visibilitychange'].forEach(function (type) { addEventListener(type, wake, true); });
  return function (ms) {
    return new Promise(function (resolve) {
      resume = resolve;
      if (ms > 0) timer = setTimeout(wake, ms);
      else wake();
    });
  };
})();
