// SDL's audio calls these helpers from its own JavaScript, where the link does not see the calls.
mergeInto(LibraryManager.library, {
  salvo_sdl_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  salvo_sdl_audio_helpers: function () {},
});
