// The style sheets go through Tailwind, which generates the utility classes the
// screens use.
export default {
  plugins: {
    tailwindcss: {},
  },
};
